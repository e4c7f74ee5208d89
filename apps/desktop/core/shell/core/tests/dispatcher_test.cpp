// The dispatcher's routing: names byte for byte, the application state, the arguments read
// before any body, main thread and tasks, and exactly one answer per handled call.
#include "zr/shell/core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dispatch_fixture.hpp"
#include "zr/protocol/json_kinds.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/recents.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using nlohmann::json;

TEST_F(DispatchTest, UnknownNamesAndCaseVariantsAreNotHandled) {
  for (const char* name : {"", "Lookup", "LOOKUP", " lookup", "lookup ", "get-settings", "getSettings",
                           "window.close", "check_updates", "quit"}) {
    int answers = 0;
    EXPECT_FALSE(dispatch(bare, name, json::object(), [&](Answer) { ++answers; })) << name;
    EXPECT_EQ(answers, 0) << name;
  }
}

TEST_F(DispatchTest, WithoutTheStateOnlyTheStatelessCommandsRun) {
  bare.state_error = "estado não registrado: AppState";
  for (const CommandSpec& spec : command_table()) {
    SCOPED_TRACE(spec.name);
    auto answer = call(spec.name, json::object());
    ASSERT_TRUE(answer);
    if (spec.needs_state) {
      ASSERT_FALSE(answer->ok());
      EXPECT_EQ(answer->error(), "estado não registrado: AppState");
    }
  }
  EXPECT_EQ(bare.update_calls, 2);  // check_update and install_update went to the updater's place
}


// The text the argument reader gives for the integer 12345 under a key of this kind.
std::string wrong_type_text(const CommandSpec& spec, const ArgSpec& arg) {
  const char* expected = arg.kind == ArgKind::text            ? "a string"
                         : arg.kind == ArgKind::optional_text ? "a string or null"
                         : arg.kind == ArgKind::boolean       ? "a boolean"
                         : arg.kind == ArgKind::object        ? "a map"
                                                              : "struct Permissions";
  return "error: comando " + std::string(spec.name) + ": argumento \"" + std::string(arg.key) +
         "\" inválido: invalid type: integer `12345`, expected " + expected;
}

TEST_F(DispatchTest, EveryCommandWithRightMissingAndWrongArguments) {
  Instance& me = start_instance("Sala");
  ASSERT_TRUE(online(me));
  const auto& status = signal::signal_status(*me.core().signal());
  struct Row {
    std::string_view name;
    json args;
    std::string answer;  // exact, or a prefix when it ends with "…"
  };
  const std::string settings_after_patch = [&] {
    settings::Settings s = me.core().settings()->copy();
    s.theme = "dark";
    return settings::settings_write_json(s);
  }();
  const Row rows[] = {
      {"lookup", {{"deviceId", "000 000 000"}},
       R"({"device_id":"000000000","online":false,"alias":null,"public_key":null})"},
      {"add_recent", {{"deviceId", "111111111"}}, R"([{"device_id":"111111111","alias":null,"last_seen":…)"},
      {"connect_to", {{"deviceId", "000000000"}}, "error: 000 000 000 está offline"},
      {"list_recent", json::object(), R"([{"device_id":"111111111","alias":null,"last_seen":…)"},
      {"end_session", {{"sessionId", "00ff"}}, "null"},
      {"app_version", json::object(), R"("0.2.2")"},
      {"wake_device", {{"deviceId", "9"}, {"mac", "01:02:03"}}, "error: MAC inválido"},
      {"get_identity", json::object(), crypto::identity_info_write_json(crypto::identity_public_info(me.core().identity()))},
      {"get_settings", json::object(), settings::settings_write_json(me.core().settings()->copy())},
      {"session_info", {{"sessionId", "00ff"}}, "error: sessão desconhecida"},
      {"check_update", json::object(), "error: ainda não disponível"},
      {"is_autostart", json::object(), "false"},
      {"save_settings", {{"patch", {{"theme", "dark"}}}}, settings_after_patch},
      {"remove_recent", {{"deviceId", "111111111"}}, "[]"},
      {"list_sessions", json::object(), "[]"},
      {"set_autostart", {{"enabled", true}}, "error: inicialização automática indisponível"},
      {"install_update", json::object(), "error: ainda não disponível"},
      {"toggle_favorite", {{"deviceId", "1"}}, "[]"},
      {"respond_session", {{"sessionId", "00ff"}, {"accept", true}, {"permissions", json::object()}},
       "error: pedido já expirou"},
      {"get_server_status", json::object(), signal::server_status_write_json(status)},
      {"has_saved_password", {{"deviceId", "1"}}, "false"},
      {"remember_device_mac", {{"deviceId", "1"}, {"mac", "aa:bb:cc:dd:ee:ff"}}, "null"},
      {"forget_access_password", {{"deviceId", "1"}}, "null"},
      {"set_unattended_password", {{"password", "1234567"}}, "error: a senha precisa ter pelo menos 8 caracteres"},
      {"has_unattended_password", json::object(), "false"},
      {"remember_access_password", {{"deviceId", "1"}, {"password", "p"}}, "null"},
      {"clear_unattended_password", json::object(), "null"},
      {"quit_app", json::object(), "null"},
  };
  ASSERT_EQ(std::size(rows), kCommandCount);
  int exits = 0;
  me.host.control.exit = [&](int code) { exits += code == 0; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CommandSpec& spec = *find_command(row.name);
    const std::string got = text_of(me, row.name, row.args);
    if (row.answer.ends_with("…")) {
      EXPECT_TRUE(got.starts_with(row.answer.substr(0, row.answer.size() - std::string("…").size()))) << got;
    } else {
      EXPECT_EQ(got, row.answer);
    }
    if (spec.args.empty()) continue;
    // The first key missing, then of the wrong kind: the body does not run.
    json missing = row.args;
    missing.erase(std::string(spec.args[0].key));
    EXPECT_EQ(text_of(me, row.name, missing),
              "error: comando " + std::string(spec.name) + ": falta o argumento \"" + std::string(spec.args[0].key) + "\"");
    json wrong = row.args;
    wrong[std::string(spec.args[0].key)] = 12345;
    EXPECT_EQ(text_of(me, row.name, wrong), wrong_type_text(spec, spec.args[0]));
  }
  EXPECT_EQ(exits, 1);
}

// A task waiting on the network does not hold up a main-thread command sent after it; it
// answers later, once.
TEST_F(DispatchTest, ATaskNeverDelaysALaterMainThreadCommand) {
  Instance& me = start_instance("", [](CoreConfig& config) { config.signal.timings.lookup_timeout = 1500ms; });
  ASSERT_TRUE(online(me));
  server->set_silent(true);  // lookups are never answered
  auto waiting = std::make_shared<Answers>();
  ASSERT_TRUE(dispatch(me.host, "connect_to", json{{"deviceId", "123456789"}}, waiting->sink()));
  me.calls.push_back(waiting);
  auto settings = std::make_shared<Answers>();
  ASSERT_TRUE(dispatch(me.host, "get_settings", json::object(), settings->sink()));
  me.calls.push_back(settings);
  EXPECT_EQ(settings->count(), 1u);  // answered before dispatch returned
  EXPECT_EQ(waiting->count(), 0u);
  auto late = waiting->first();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->error(), "o servidor não respondeu");
  server->set_silent(false);
}


// Whatever a page sends: huge texts, markup and control characters are refused with their
// errors or kept as plain text; every answer is one JSON value and the stores read back.
TEST_F(DispatchTest, HostileArgumentsAreRefusedOrKeptAsPlainText) {
  Instance& me = start_instance();
  const std::string huge(10 * 1024 * 1024, 'x');
  const std::string markup = "<script>alert(1)</script>\x01\x7f\"\\\n";
  json wide_patch = json::object();
  for (int i = 0; i < 20000; ++i) wide_patch["chave_" + std::to_string(i)] = std::string(40, 'y');  // about 1 MB
  wide_patch["theme"] = markup;
  struct Row {
    std::string_view name;
    json args;
    std::string answer_prefix;
  };
  const Row rows[] = {
      {"lookup", {{"deviceId", huge}}, "error: ID inválido"},
      {"connect_to", {{"deviceId", markup}}, "error: ID inválido"},
      {"add_recent", {{"deviceId", markup}, {"alias", huge}}, R"([{"device_id":"<script>)"},
      {"toggle_favorite", {{"deviceId", markup}}, R"([{"device_id":"<script>)"},
      {"save_settings", {{"patch", wide_patch}}, R"({"alias":"","theme":"<script>)"},
      {"save_settings", {{"patch", {{"alias", huge}}}}, R"({"alias":"xxxx)"},
      {"remember_access_password", {{"deviceId", markup}, {"password", huge}}, "null"},
      {"has_saved_password", {{"deviceId", markup}}, "true"},
      {"session_info", {{"sessionId", huge}}, "error: sessão desconhecida"},
      {"respond_session", {{"sessionId", markup}, {"accept", false}, {"permissions", json::array()}}, "error: pedido já expirou"},
      {"wake_device", {{"deviceId", markup}, {"mac", huge}}, "error: MAC inválido"},
      {"remember_device_mac", {{"deviceId", markup}, {"mac", markup}}, "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto answer = call(me, row.name, row.args);
    ASSERT_TRUE(answer);
    const std::string text = answer->ok() ? answer->value() : "error: " + answer->error();
    EXPECT_TRUE(text.starts_with(row.answer_prefix)) << text.substr(0, 200);
    if (answer->ok()) { EXPECT_FALSE(json::parse(answer->value(), nullptr, false).is_discarded()); }
  }
  const auto stored = settings::load_settings(me.dir.path());
  EXPECT_EQ(stored.alias, huge);
  EXPECT_EQ(stored.theme, markup);
  const auto recents = settings::load_recents(me.dir.path());
  ASSERT_EQ(recents.size(), 1u);
  EXPECT_EQ(recents[0].device_id, markup);
  EXPECT_EQ(recents[0].mac, markup);
  EXPECT_EQ(settings::saved_access_password(me.dir.path(), me.core().identity(), markup), huge);
}

}  // namespace
}  // namespace zr::shell
