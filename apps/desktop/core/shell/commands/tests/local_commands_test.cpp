// The main-thread commands on a temporary data directory: answers byte for byte, the files
// they leave, their failures, and the two mends (recents reloaded before a change is written;
// a failed unattended-password change rolled back).
#include "zr/shell/commands/local_commands.hpp"

#include <gtest/gtest.h>

#include "commands_fixture.hpp"
#include "zr/base/base64.hpp"
#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using nlohmann::json;
using settings::RecentSession;

using LocalCommands = LocalFixture;

TEST_F(LocalCommands, VersionIdentitySettingsAndQuit) {
  EXPECT_EQ(app_version().value(), R"("0.2.2")");
  const auto& id = state.identity.device_id();
  EXPECT_EQ(get_identity(state).value(),
            R"({"device_id":")" + id + R"(","device_id_formatted":")" + crypto::format_device_id(id) +
                R"(","public_key":")" + base64::encode(state.identity.public_key()) + R"("})");
  EXPECT_EQ(get_settings(state).value(), settings::settings_write_json(settings::settings_default()));
  EXPECT_TRUE(get_settings(state).value().starts_with(R"({"alias":"","theme":"system","language":"auto",)"));

  EXPECT_EQ(quit_app(app).value(), "null");
  EXPECT_EQ(exit_code, 0);
}

TEST_F(LocalCommands, AddRecentAppendsNewDevicesAndRefreshesKnownOnes) {
  store_recents({RecentSession{"111111111", "Casa", 100, true, "aa:bb:cc:dd:ee:ff", false},
                 RecentSession{"222222222", std::nullopt, 100, false, std::nullopt, false}});
  // A new device: appended at the end of the file, shown first (the newest).
  auto added = parsed(add_recent(state, "333333333", std::nullopt));
  EXPECT_EQ(ids(added), (std::vector<std::string>{"333333333", "111111111", "222222222"}));
  EXPECT_EQ(added[0], (json{{"device_id", "333333333"}, {"alias", nullptr}, {"last_seen", added[0]["last_seen"]},
                            {"favorite", false}, {"mac", nullptr}, {"saved_password", false}}));
  EXPECT_GE(added[0]["last_seen"].get<std::uint64_t>(), settings::unix_now_secs() - 5);
  const auto stored = settings::load_recents(dir.path());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2].device_id, "333333333");

  // Known device: an absent alias keeps the stored one, a given one replaces it.
  struct Row {
    std::optional<std::string> alias;
    std::optional<std::string> expected;
  };
  for (const Row& row : {Row{std::nullopt, "Casa"}, Row{"Escritório", "Escritório"}, Row{std::nullopt, "Escritório"}}) {
    auto list = parsed(add_recent(state, "111111111", row.alias));
    EXPECT_EQ(list[0]["device_id"], "111111111");
    EXPECT_EQ(list[0]["alias"], *row.expected);
    EXPECT_EQ(list[0]["favorite"], true);
    EXPECT_EQ(list[0]["mac"], "aa:bb:cc:dd:ee:ff");
  }
  EXPECT_EQ(settings::load_recents(dir.path()).size(), 3u);
}

TEST_F(LocalCommands, EqualLastSeenKeepTheFileOrder) {
  store_recents({RecentSession{"3", std::nullopt, 50, false, std::nullopt, false},
                 RecentSession{"1", std::nullopt, 70, false, std::nullopt, false},
                 RecentSession{"2", std::nullopt, 50, false, std::nullopt, false}});
  EXPECT_EQ(ids(parsed(list_recent(state))), (std::vector<std::string>{"1", "3", "2"}));
  std::lock_guard lock(state.recents->mutex);
  EXPECT_EQ(state.recents->list.size(), 3u);  // the cache holds the file's order
  EXPECT_EQ(state.recents->list[0].device_id, "3");
}

TEST_F(LocalCommands, ToggleFavoriteFlipsTheFirstEntryAndAlwaysWrites) {
  store_recents({RecentSession{"1", std::nullopt, 10, false, std::nullopt, false},
                 RecentSession{"1", std::nullopt, 5, false, std::nullopt, false}});
  auto once = parsed(toggle_favorite(state, "1"));
  EXPECT_EQ(once[0]["favorite"], true);
  EXPECT_EQ(once[1]["favorite"], false);  // only the first entry with that ID
  auto twice = parsed(toggle_favorite(state, "1"));
  EXPECT_EQ(twice[0]["favorite"], false);

  // An unlisted ID changes nothing but still writes the file.
  std::filesystem::remove(dir.path() / "recents.json");
  EXPECT_EQ(toggle_favorite(state, "9").value(), "[]");
  EXPECT_EQ(dir.read("recents.json"), "[]");
}

// remember_device_mac writes the file, not the cache; a later change must not write back the
// older cached list over it.
TEST_F(LocalCommands, AMacStoredMeanwhileSurvivesToggleAndRemove) {
  store_recents({RecentSession{"1", std::nullopt, 10, false, std::nullopt, false},
                 RecentSession{"2", std::nullopt, 20, false, std::nullopt, false}});
  ASSERT_TRUE(list_recent(state));  // the cache now holds the list without MACs
  EXPECT_EQ(remember_device_mac(state, "1", "aa:bb:cc:dd:ee:01").value(), "null");
  auto toggled = parsed(toggle_favorite(state, "2"));
  EXPECT_EQ(toggled[1]["mac"], "aa:bb:cc:dd:ee:01");
  EXPECT_EQ(remember_device_mac(state, "1", "aa:bb:cc:dd:ee:02").value(), "null");
  ASSERT_TRUE(remove_recent(state, "2"));
  const auto stored = settings::load_recents(dir.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].mac, "aa:bb:cc:dd:ee:02");
}

TEST_F(LocalCommands, RemoveRecentTakesEveryEntryAndTheSavedPassword) {
  store_recents({RecentSession{"1", std::nullopt, 10, false, std::nullopt, false},
                 RecentSession{"2", std::nullopt, 20, false, std::nullopt, false},
                 RecentSession{"1", std::nullopt, 30, false, std::nullopt, false}});
  ASSERT_TRUE(remember_access_password(state, "1", "segredo"));
  ASSERT_TRUE(remember_access_password(state, "9", "outro"));
  EXPECT_EQ(ids(parsed(remove_recent(state, "1"))), (std::vector<std::string>{"2"}));
  EXPECT_EQ(has_saved_password(state, "1").value(), "false");
  // Unlisted: the list stays, the file is written, the password goes all the same.
  EXPECT_EQ(ids(parsed(remove_recent(state, "9"))), (std::vector<std::string>{"2"}));
  EXPECT_EQ(has_saved_password(state, "9").value(), "false");

  // When recents.json cannot be written the saved password stays.
  ASSERT_TRUE(remember_access_password(state, "2", "fica"));
  dir.block_writes_of("recents.json");
  auto failed = remove_recent(state, "2");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("gravando recents.json")) << failed.error();
  EXPECT_EQ(has_saved_password(state, "2").value(), "true");
}

TEST_F(LocalCommands, AFailedWriteIsTheAnswerAndTheCacheKeepsTheChange) {
  dir.block_writes_of("recents.json");
  auto failed = add_recent(state, "1", "Casa");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("gravando recents.json")) << failed.error();
  std::lock_guard lock(state.recents->mutex);
  ASSERT_EQ(state.recents->list.size(), 1u);
  EXPECT_EQ(state.recents->list[0].alias, "Casa");
}

TEST_F(LocalCommands, SavedAccessPasswordsShowInTheLists) {
  store_recents({RecentSession{"1", std::nullopt, 10, false, std::nullopt, false}});
  EXPECT_EQ(has_saved_password(state, "1").value(), "false");
  EXPECT_EQ(remember_access_password(state, "1", "p@ss").value(), "null");
  EXPECT_EQ(has_saved_password(state, "1").value(), "true");
  EXPECT_EQ(parsed(list_recent(state))[0]["saved_password"], true);
  EXPECT_EQ(settings::saved_access_password(dir.path(), state.identity, "1"), "p@ss");
  EXPECT_EQ(forget_access_password(state, "1").value(), "null");
  EXPECT_EQ(forget_access_password(state, "1").value(), "null");  // none left: still written, no error
  EXPECT_EQ(parsed(list_recent(state))[0]["saved_password"], false);
  dir.block_writes_of("access.json");
  EXPECT_FALSE(remember_access_password(state, "1", "x"));
}

TEST_F(LocalCommands, RememberDeviceMacTellsThePageOnlyOfAChange) {
  store_recents({RecentSession{"1", std::nullopt, 10, false, std::nullopt, false}});
  EXPECT_EQ(remember_device_mac(state, "1", "não é um MAC").value(), "null");  // stored as given
  EXPECT_EQ(remember_device_mac(state, "1", "não é um MAC").value(), "null");
  EXPECT_EQ(remember_device_mac(state, "7", "aa:bb:cc:dd:ee:ff").value(), "null");
  ASSERT_EQ(events->all().size(), 1u);
  EXPECT_EQ(events->all()[0], (RecordedEvents::Event{"recents-changed", "null"}));
  EXPECT_EQ(settings::load_recents(dir.path())[0].mac, "não é um MAC");
  std::lock_guard lock(state.recents->mutex);
  EXPECT_TRUE(state.recents->list.empty());  // the cache is not touched
}

TEST_F(LocalCommands, StartAtLogIn) {
  EXPECT_EQ(is_autostart(app).value(), "false");
  EXPECT_EQ(set_autostart(app, true).value(), "null");
  EXPECT_EQ(is_autostart(app).value(), "true");
  EXPECT_EQ(set_autostart(app, false).value(), "null");
  EXPECT_EQ(is_autostart(app).value(), "false");
  autostart->failing = true;
  EXPECT_EQ(is_autostart(app).value(), "false");  // a query that fails is no error
  EXPECT_EQ(set_autostart(app, true).error(), "não foi possível gravar a entrada de início automático");
  EXPECT_FALSE(state.settings->copy().autostart_initialized);
}

TEST_F(LocalCommands, UnattendedPasswordLengthsAndWhatIsStored) {
  struct Row {
    std::string password;
    bool accepted;
  };
  const Row rows[] = {
      {"1234567", false},
      {"12345678", true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x83", false},  // 4 characters, 16 bytes
      {"çãõéíóúâ", true},                                                              // 8 characters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.password);
    ASSERT_TRUE(clear_unattended_password(state));
    auto answer = set_unattended_password(state, row.password);
    if (!row.accepted) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), "a senha precisa ter pelo menos 8 caracteres");
      EXPECT_EQ(has_unattended_password(state).value(), "false");
      EXPECT_FALSE(state.settings->copy().unattended_enabled);
      continue;
    }
    EXPECT_EQ(answer.value(), "null");
    EXPECT_EQ(has_unattended_password(state).value(), "true");
    EXPECT_EQ(parsed(get_settings(state))["unattended_enabled"], true);
    EXPECT_TRUE(settings::load_settings(dir.path()).unattended_enabled);
    auto hash = settings::load_secrets(dir.path()).unattended_hash;
    ASSERT_TRUE(hash);
    EXPECT_TRUE(hash->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
    EXPECT_TRUE(settings::verify_unattended_password(*hash, row.password));
  }
  EXPECT_EQ(clear_unattended_password(state).value(), "null");
  EXPECT_EQ(has_unattended_password(state).value(), "false");
  EXPECT_EQ(parsed(get_settings(state))["unattended_enabled"], false);

  // The flag and the hash are separate: a hash with the flag off is still "a password".
  ASSERT_TRUE(set_unattended_password(state, "outra-senha"));
  state.settings->value.unattended_enabled = false;
  EXPECT_EQ(has_unattended_password(state).value(), "true");
}

// settings.json cannot be written: the new password does not stay usable, whether or not one
// was set before.
TEST_F(LocalCommands, AFailedUnattendedPasswordChangeIsRolledBack) {
  for (const bool had_one : {false, true}) {
    SCOPED_TRACE(had_one ? "replacing a password" : "first password");
    ASSERT_TRUE(clear_unattended_password(state));
    if (had_one) { ASSERT_TRUE(set_unattended_password(state, "a-primeira")); }
    const std::string secrets_before = dir.read("secrets.json");
    const bool enabled_before = state.settings->copy().unattended_enabled;

    dir.block_writes_of("settings.json");
    auto answer = set_unattended_password(state, "a-segunda-senha");
    dir.unblock_writes_of("settings.json");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("gravando settings.json")) << answer.error();
    EXPECT_EQ(dir.read("secrets.json"), secrets_before);
    EXPECT_EQ(state.settings->copy().unattended_enabled, enabled_before);
    EXPECT_EQ(settings::load_settings(dir.path()).unattended_enabled, enabled_before);
    const auto hash = settings::load_secrets(dir.path()).unattended_hash;
    if (hash) { EXPECT_FALSE(settings::verify_unattended_password(*hash, "a-segunda-senha")); }
    if (had_one) {
      ASSERT_TRUE(hash);
      EXPECT_TRUE(settings::verify_unattended_password(*hash, "a-primeira"));
    }
  }
  // secrets.json itself cannot be written: nothing changes.
  dir.block_writes_of("secrets.json");
  auto answer = set_unattended_password(state, "a-terceira-senha");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("gravando secrets.json")) << answer.error();
}

// settings.json cannot be written and the old secrets.json does not go back either (the disk
// filled up meanwhile): the password the page is told failed must not be stored, or it would
// be live after a restart. Each row makes the writes of secrets.json after the first one fail.
TEST_F(LocalCommands, WhenTheRollbackFailsTooTheNewPasswordIsRemoved) {
  struct Row {
    const char* what;
    bool had_one;
    bool removal_fails;
    const char* last_error;  // the last error line of the session log
  };
  const Row rows[] = {
      {"replacing an enabled password", true, false, nullptr},
      {"a first password", false, false, nullptr},
      {"nothing can be written or removed", true, true,
       "senha de acesso não assistido: nada pôde ser gravado nem removido; a nova senha segue em secrets.json: "
       "removendo secrets.json: sem espaço"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    state.secrets_file = {};
    ASSERT_TRUE(clear_unattended_password(state));
    if (row.had_one) { ASSERT_TRUE(set_unattended_password(state, "a-primeira")); }
    ASSERT_EQ(state.settings->copy().unattended_enabled, row.had_one);

    int saves = 0;
    state.secrets_file.save = [&saves](const std::filesystem::path& d, const settings::Secrets& s) -> Status {
      if (++saves > 1) return fail("gravando secrets.json", "sem espaço");
      return settings::save_secrets(d, s);
    };
    if (row.removal_fails) {
      state.secrets_file.remove = [](const std::filesystem::path&) -> Status {
        return fail("removendo secrets.json", "sem espaço");
      };
    }
    LogCapture logged(log::kSession);
    dir.block_writes_of("settings.json");
    auto answer = set_unattended_password(state, "a-segunda-senha");
    dir.unblock_writes_of("settings.json");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("gravando settings.json")) << answer.error();
    EXPECT_EQ(saves, 2);  // the new hash, then the attempt to put the old one back

    // No password is accepted by the running program, whatever is left on disk.
    EXPECT_FALSE(state.settings->copy().unattended_enabled);
    const auto errors = logged.matching(spdlog::level::err, "senha de acesso não assistido");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(),
              "senha de acesso não assistido: não foi possível restaurar a anterior: gravando secrets.json: sem espaço");
    const auto hash = settings::load_secrets(dir.path()).unattended_hash;
    if (!row.removal_fails) {
      EXPECT_FALSE(dir.exists("secrets.json"));
      EXPECT_EQ(has_unattended_password(state).value(), "false");
      EXPECT_EQ(errors.size(), 1u);
    } else {
      // The one case left: nothing reaches the disk, and the log says so at error level.
      ASSERT_TRUE(hash);
      EXPECT_TRUE(settings::verify_unattended_password(*hash, "a-segunda-senha"));
      EXPECT_EQ(errors.back(), row.last_error);
    }
  }
}

TEST_F(LocalCommands, HugeAndHostileTextsAreStoredAsPlainText) {
  const std::string huge(10 * 1024 * 1024, 'a');
  const std::string markup = "<img src=x onerror=alert(1)>\x01\x1f\"\\";
  auto added = parsed(add_recent(state, markup, huge));
  EXPECT_EQ(added[0]["device_id"], markup);
  EXPECT_EQ(added[0]["alias"], huge);
  const auto stored = settings::load_recents(dir.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].alias, huge);
  EXPECT_EQ(parsed(toggle_favorite(state, markup))[0]["favorite"], true);
}

TEST_F(LocalCommands, DispatchRunsTheBodyOfEachMainThreadCommand) {
  const auto run = [&](std::string_view name, const char* args, LocalState* s) {
    const CommandSpec* spec = find_command(name);
    auto read = read_arguments(*spec, json::parse(args));
    EXPECT_TRUE(read) << name;
    return run_main_thread_command(*spec, *read, s, app);
  };
  EXPECT_EQ(run("app_version", "{}", nullptr).value(), R"("0.2.2")");
  EXPECT_EQ(run("is_autostart", "{}", nullptr).value(), "false");
  EXPECT_EQ(run("set_autostart", R"({"enabled":true})", nullptr).value(), "null");
  EXPECT_TRUE(autostart->enabled);
  EXPECT_EQ(run("add_recent", R"({"deviceId":"1","alias":"A"})", &state).value().substr(0, 30),
            R"([{"device_id":"1","alias":"A",)");
  EXPECT_EQ(run("has_unattended_password", "{}", &state).value(), "false");
  EXPECT_EQ(run("remember_access_password", R"({"deviceId":"1","password":"p"})", &state).value(), "null");
  EXPECT_EQ(run("has_saved_password", R"({"deviceId":"1"})", &state).value(), "true");
  EXPECT_EQ(run("quit_app", "{}", nullptr).value(), "null");
  EXPECT_EQ(exit_code, 0);
}

}  // namespace
}  // namespace zr::shell
