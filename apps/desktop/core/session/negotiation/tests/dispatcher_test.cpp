// Hostile and malformed payloads: each is refused or ignored, says so in the log, and leaves
// every other session as it was. And the dispatcher's order and its end.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "negotiation_fixture.hpp"

namespace zr::session {
namespace {

using namespace test;

class Dispatcher : public NegotiationTest {
 protected:
  void SetUp() override {
    NegotiationTest::SetUp();
    outgoing_page = add_outgoing(outgoing_id, outgoing_peer);
    active_token = add_active(active_id, active_peer, Role::host);
    manager->pending_incoming().try_lock().value()->insert_or_assign(
        incoming_id, IncomingRequest{std::nullopt, "777888999", std::nullopt, requester.public_key()});
  }

  // Nothing of the three sessions moved, nothing was sent, shown or started.
  void expect_untouched(const std::string& row) {
    EXPECT_TRUE(outgoing_has(outgoing_id)) << row;
    EXPECT_TRUE(bridge->has_slot(outgoing_id)) << row;
    EXPECT_TRUE(active_has(active_id)) << row;
    EXPECT_FALSE(active_token.cancelled()) << row;
    EXPECT_TRUE(incoming_has(incoming_id)) << row;
    EXPECT_TRUE(drain().empty()) << row;
    EXPECT_TRUE(events->all().empty()) << row;
    EXPECT_EQ(windows->presented_count(), 0) << row;
    EXPECT_TRUE(started.empty()) << row;
    EXPECT_TRUE(queued(outgoing_page).empty()) << row;
  }

  const std::string outgoing_id = fresh_session_id();
  const std::string outgoing_peer = "444555666";
  const std::string active_id = fresh_session_id();
  const std::string active_peer = "222333444";
  const std::string incoming_id = fresh_session_id();
  bridge::PageOutReceiver outgoing_page;
  CancelToken active_token = CancelToken::create(io.get_executor());
};

TEST_F(Dispatcher, HostilePayloadsAreRefusedLoggedAndTouchNothingElse) {
  const std::string sender = requester.device_id();
  const std::string fresh = fresh_session_id();
  crypto::Identity other = fresh_identity();
  json perms = protocol::permissions_to_value(protocol::Permissions{});

  struct Row {
    std::string name;
    std::string from;
    json payload;
    spdlog::level::level_enum level;
    std::string logged;  // prefix of the one line it must log; empty: no line at all
  };
  const std::string bad = "sinal inválido de " + sender;
  const std::string bad_id = "sinal de " + sender + " com ID de sessão inválido";
  const std::vector<Row> rows = {
      {"not an object", sender, json(42), spdlog::level::warn, bad},
      {"unknown kind", sender, json{{"kind", "session_hello"}, {"session_id", fresh}}, spdlog::level::warn, bad},
      {"no kind", sender, json{{"session_id", fresh}}, spdlog::level::warn, bad},
      {"request without key", sender,
       json{{"kind", "session_request"}, {"session_id", fresh}, {"requester_alias", nullptr}, {"use_password", true}},
       spdlog::level::warn, bad},
      {"accept without relay", sender,
       json{{"kind", "session_accept"}, {"session_id", outgoing_id}, {"permissions", perms}}, spdlog::level::warn, bad},
      {"reject with a number as reason", outgoing_peer,
       json{{"kind", "session_reject"}, {"session_id", outgoing_id}, {"reason", 7}}, spdlog::level::warn,
       "sinal inválido de " + outgoing_peer},
      {"end with null session", active_peer, json{{"kind", "session_end"}, {"session_id", nullptr}},
       spdlog::level::warn, "sinal inválido de " + active_peer},
      {"wake without mac", sender, json{{"kind", "wake"}}, spdlog::level::warn, bad},
      {"sender with a line feed", "1\n2", json::array(), spdlog::level::warn, "sinal inválido de 1\\x0a2"},
      {"upper-case session ID", sender, request_payload("00112233445566778899AABBCCDDEEFF", requester),
       spdlog::level::warn, bad_id},
      {"session ID with a blank and a line feed", active_peer,
       json{{"kind", "session_end"}, {"session_id", active_id.substr(0, 30) + " \n"}}, spdlog::level::warn,
       "sinal de " + active_peer + " com ID de sessão inválido"},
      {"session ID one short", active_peer, json{{"kind", "session_end"}, {"session_id", active_id.substr(1)}},
       spdlog::level::warn, "sinal de " + active_peer + " com ID de sessão inválido"},
      {"session ID one long", outgoing_peer,
       json{{"kind", "session_reject"}, {"session_id", outgoing_id + "0"}, {"reason", "x"}}, spdlog::level::warn,
       "sinal de " + outgoing_peer + " com ID de sessão inválido"},
      {"empty session ID", outgoing_peer,
       json{{"kind", "session_accept"}, {"session_id", ""}, {"permissions", perms}, {"relay", relay_address}},
       spdlog::level::warn, "sinal de " + outgoing_peer + " com ID de sessão inválido"},
      {"key of another device", sender, request_payload(fresh, other), spdlog::level::warn,
       "pedido com chave que não bate com o ID " + sender},
      {"key that is not Base64", sender,
       json{{"kind", "session_request"}, {"session_id", fresh}, {"requester_alias", nullptr},
            {"public_key", "not a key"}, {"use_password", false}},
       spdlog::level::warn, ""},
      {"accept for a session never asked for", sender,
       json{{"kind", "session_accept"}, {"session_id", fresh}, {"permissions", perms}, {"relay", relay_address}},
       spdlog::level::info, "aceite de " + sender + " para a sessão " + fresh},
      {"reject from someone who is not the peer", sender,
       json{{"kind", "session_reject"}, {"session_id", outgoing_id}, {"reason", "sem resposta"}},
       spdlog::level::warn, "recusa da sessão " + outgoing_id + " veio de " + sender},
      {"end of a running session from someone else", sender,
       json{{"kind", "session_end"}, {"session_id", active_id}}, spdlog::level::warn,
       "fim da sessão " + active_id + " veio de " + sender},
      {"end of a waiting request from someone else", sender,
       json{{"kind", "session_end"}, {"session_id", outgoing_id}}, spdlog::level::warn,
       "fim da sessão " + outgoing_id + " veio de " + sender},
  };

  for (const Row& row : rows) {
    const std::size_t before = logs.lines().size();
    handle(row.from, row.payload);
    auto lines = logs.lines();
    std::vector<LogCapture::Line> added(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    if (row.logged.empty()) {
      EXPECT_TRUE(added.empty()) << row.name;
    } else {
      ASSERT_EQ(added.size(), 1u) << row.name;
      EXPECT_EQ(added[0].level, row.level) << row.name;
      EXPECT_TRUE(added[0].text.starts_with(row.logged)) << row.name << ": " << added[0].text;
    }
    expect_untouched(row.name);
  }
}

// Junk a server relays without end makes one line; the repeats are counted and summarised,
// here when the manager goes (a window that ends is summarised by its timer, as the log's own
// tests show).
TEST_F(Dispatcher, RepeatedJunkMakesOneLineAndASummary) {
  SessionManagerOptions summarising;
  summarising.warning_window = 60s;
  make_manager(summarising);
  for (int i = 0; i < 100; ++i) handle(requester.device_id(), json(i));
  for (int i = 0; i < 3; ++i) handle(requester.device_id(), request_payload(fresh_session_id(), fresh_identity()));
  EXPECT_EQ(logs.matching(spdlog::level::warn, "sinal inválido de").size(), 1u);
  EXPECT_EQ(logs.matching(spdlog::level::warn, "pedido com chave que não bate").size(), 1u);

  make_manager(summarising);  // the old manager goes with its open windows
  EXPECT_EQ(logs.matching(spdlog::level::warn, "sinal inválido ("),
            std::vector<std::string>{"sinal inválido (mais 99 vezes no último minuto)"});
  EXPECT_EQ(logs.matching(spdlog::level::warn, "pedido com chave que não bate com o ID ("),
            std::vector<std::string>{"pedido com chave que não bate com o ID (mais 2 vezes no último minuto)"});
}

TEST_F(Dispatcher, TakesPayloadsInArrivalOrderAndEndsWhenTheChannelCloses) {
  auto relayed = signal::make_relayed_payload_channel(io.get_executor());
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await signal_payload_dispatcher(manager, relayed, options);
        finished = true;
      },
      asio::detached);

  // A hostile payload first, then three requests: the bad one hurts none of the later ones and
  // they are shown in the order they arrived.
  std::vector<std::string> ids = {fresh_session_id(), fresh_session_id(), fresh_session_id()};
  ASSERT_TRUE(relayed->try_send(boost::system::error_code{}, signal::RelayedPayload{requester.device_id(), json("x")}));
  for (const auto& id : ids) {
    ASSERT_TRUE(relayed->try_send(boost::system::error_code{},
                                  signal::RelayedPayload{requester.device_id(), request_payload(id, requester, false)}));
  }
  ASSERT_TRUE(run_until([&] { return events->named("session-request").size() == ids.size(); }));
  auto shown = events->named("session-request");
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(shown[i]["session_id"], ids[i]);
  EXPECT_EQ(logs.matching(spdlog::level::warn, "sinal inválido de").size(), 1u);

  relayed->close();
  EXPECT_TRUE(run_until([&] { return finished; }));
}

}  // namespace
}  // namespace zr::session
