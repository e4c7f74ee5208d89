// The task commands against the real core and the loopback signal server and relay: devices
// (lookup, connect_to, wake_device), settings (save_settings and the reconnection it causes),
// the server status, and the session commands between two instances.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dispatch_fixture.hpp"
#include "zr/base/base64.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/session/viewer/viewer_session.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using nlohmann::json;

using TaskCommands = DispatchTest;

TEST_F(TaskCommands, LookupChecksAndNormalisesTheTypedId) {
  Instance& me = start_instance();
  Instance& other = start_instance("Casa");
  ASSERT_TRUE(online(me) && online(other));
  const std::string id = other.id();
  const std::string spaced = " " + crypto::format_device_id(id) + "\t";
  const std::string expected = R"({"device_id":")" + id + R"(","online":true,"alias":"Casa","public_key":")" +
                               base64::encode(other.core().identity().public_key()) + R"("})";
  EXPECT_EQ(text_of(me, "lookup", {{"deviceId", id}}), expected);
  EXPECT_EQ(text_of(me, "lookup", {{"deviceId", spaced}}), expected);
  const std::size_t lookups = received_with(R"("t":"lookup")");
  for (const char* bad : {"12345678", "12345678a", "1234567890", "", "abc defghi"}) {
    EXPECT_EQ(text_of(me, "lookup", {{"deviceId", bad}}), "error: ID inválido") << bad;
    EXPECT_EQ(text_of(me, "connect_to", {{"deviceId", bad}}), "error: ID inválido") << bad;
  }
  EXPECT_EQ(received_with(R"("t":"lookup")"), lookups);  // nothing went out for them
  EXPECT_EQ(text_of(me, "connect_to", {{"deviceId", " " + crypto::format_device_id(me.id()) + " "}}),
            "error: esse é o ID deste computador");
}

// A UDP socket on 127.0.0.1 that takes the magic packets.
class WakeReceiver {
 public:
  WakeReceiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval limit{0, 200'000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~WakeReceiver() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  // The next packet's length; 0 when none came.
  std::size_t next() {
    char buffer[256];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(TaskCommands, WakeDeviceUsesTheGivenOrTheStoredMac) {
  WakeReceiver receiver;
  Instance& me = start_instance("", [&](CoreConfig& config) {
    config.negotiation.wake_destination = signal::WakeDestination{"127.0.0.1", {receiver.port(), receiver.port()}};
  });
  ASSERT_TRUE(online(me));
  ASSERT_TRUE(settings::save_recents(me.dir.path(), {settings::RecentSession{"111111111", std::nullopt, 1, false,
                                                                             "aa:bb:cc:dd:ee:01", false}}));
  const std::string no_mac =
      "error: não há MAC salvo para este dispositivo (abra uma sessão com ele ao menos uma vez, ou informe o MAC)";
  struct Row {
    json args;
    std::string answer;
    bool sent;
  };
  const Row rows[] = {
      {{{"deviceId", "222222222"}}, no_mac, false},
      {{{"deviceId", "222222222"}, {"mac", ""}}, no_mac, false},
      {{{"deviceId", " 111111111"}}, no_mac, false},  // the ID is used as given
      {{{"deviceId", "222222222"}, {"mac", "01:02:03"}}, "error: MAC inválido", false},
      {{{"deviceId", "111111111"}, {"mac", nullptr}}, "null", true},  // the stored MAC
      {{{"deviceId", "222222222"}, {"mac", "0A-0B-0C-0D-0E-0F"}}, "null", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.dump());
    const std::size_t wakes = received_with(R"("t":"wake")");
    EXPECT_EQ(text_of(me, "wake_device", row.args), row.answer);
    if (row.sent) {
      EXPECT_EQ(receiver.next(), 102u);
      EXPECT_EQ(receiver.next(), 102u);  // both ports
    } else {
      EXPECT_EQ(receiver.next(), 0u);
    }
    const auto until = std::chrono::steady_clock::now() + kAnswerBound;
    while (row.sent && received_with(R"("t":"wake")") == wakes && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(received_with(R"("t":"wake")"), wakes + (row.sent ? 1 : 0));
  }
}

TEST_F(TaskCommands, SaveSettingsReconnectsOnlyForTheServerOrTheAlias) {
  Instance& me = start_instance("Sala");
  ASSERT_TRUE(online(me));
  struct Row {
    json patch;
    bool reconnects;
  };
  const Row rows[] = {
      {{{"theme", "dark"}}, false},
      {{{"alias", "Sala"}}, false},
      {{{"server_url", server->url()}}, false},
      {json::object(), false},
      {{{"alias", "Escritório"}}, true},
      {{{"server_url", server->url() + "?outra"}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.patch.dump());
    const std::size_t before = server->accepted();
    const std::string answer = text_of(me, "save_settings", {{"patch", row.patch}});
    ASSERT_FALSE(answer.starts_with("error")) << answer;
    EXPECT_EQ(answer, settings::settings_write_json(settings::load_settings(me.dir.path())));
    if (row.reconnects) {
      const auto until = std::chrono::steady_clock::now() + kAnswerBound;
      while (server->accepted() == before && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
      EXPECT_EQ(server->accepted(), before + 1);
      ASSERT_TRUE(online(me));
    } else {
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(server->accepted(), before);
    }
  }
  EXPECT_EQ(received_with(R"("alias":"Escritório")"), 2u);  // registered with the new alias, twice
  const auto config = me.core().signal()->config->get();
  EXPECT_EQ(config.url, server->url() + "?outra");
  EXPECT_EQ(config.fallback_url, std::nullopt);  // only the built-in address has a fallback

  // A patch that does not read, or is no object at all, changes nothing, writes nothing and
  // does not reconnect.
  const std::string file = me.dir.read("settings.json");
  const std::size_t before = server->accepted();
  EXPECT_EQ(text_of(me, "save_settings", {{"patch", {{"alias", nullptr}, {"theme", "light"}}}}),
            "error: invalid type: null, expected a string");
  EXPECT_EQ(me.dir.read("settings.json"), file);
  // With the file removed, any write would show: a refused patch writes nothing.
  std::filesystem::remove(me.dir.path() / "settings.json");
  for (const json& not_an_object : {json("texto"), json(5), json::array({json{{"theme", "light"}}}), json()}) {
    EXPECT_TRUE(text_of(me, "save_settings", {{"patch", not_an_object}})
                    .starts_with(R"(error: comando save_settings: argumento "patch" inválido: invalid type: )"))
        << not_an_object.dump();
  }
  EXPECT_FALSE(me.dir.exists("settings.json"));
  ASSERT_TRUE(settings::save_settings_file(me.dir.path(), me.core().settings()->copy()));
  EXPECT_EQ(me.core().settings()->copy().theme, "dark");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server->accepted(), before);

  // Back to the built-in address: the fallback joins.
  EXPECT_FALSE(text_of(me, "save_settings", {{"patch", {{"server_url", settings::kDefaultServerUrl}}}}).starts_with("error"));
  EXPECT_EQ(me.core().signal()->config->get().fallback_url, std::string(signal::kFallbackServerUrl));
}

TEST_F(TaskCommands, ServerStatusIsTheClientsStatus) {
  Instance& me = start_instance();
  ASSERT_TRUE(online(me));
  EXPECT_EQ(text_of(me, "get_server_status", json::object()),
            R"({"state":"online","relay":"127.0.0.1:)" + std::to_string(relay->port()) + R"(","message":null})");
}

class SessionCommands : public DispatchTest {
 protected:
  void SetUp() override {
    viewer = &start_instance("Ana");
    host = &start_instance("Casa", [](CoreConfig& config) { config.manager.incoming_expiry = 1500ms; });
    ASSERT_TRUE(online(*viewer) && online(*host));
  }
  // A request from the viewer that the host shows; its session ID.
  std::string request() {
    const std::string answer = text_of(*viewer, "connect_to", {{"deviceId", host->id()}});
    EXPECT_EQ(answer.size(), 34u) << answer;
    const std::string id = json::parse(answer, nullptr, false).is_string() ? json::parse(answer).get<std::string>() : "";
    EXPECT_TRUE(host->event("session-request", [&](const json& e) { return e["session_id"] == id; })) << id;
    return id;
  }
  Instance* viewer = nullptr;
  Instance* host = nullptr;
};

TEST_F(SessionCommands, AcceptWithChosenPermissionsThenTheRequestIsGone) {
  const std::string id = request();
  // What the viewer's window asks for while the host has not answered.
  EXPECT_EQ(text_of(*viewer, "session_info", {{"sessionId", id}}),
            session::session_info_write_json(session::SessionInfo{id, host->id(), std::string("Casa"),
                                                                  viewer->core().bridge()->port(),
                                                                  viewer->core().bridge()->token(), false}));
  const json chosen = {{"control_input", false}, {"audio", true}};
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", id}, {"accept", true}, {"permissions", chosen}}), "null");
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", id}, {"accept", true}, {"permissions", chosen}}),
            "error: pedido já expirou");
  // The viewer was sent exactly the chosen permissions (the others at their defaults).
  protocol::Permissions expected;
  expected.control_input = false;
  expected.audio = true;
  // The answer came once the acceptance was handed to the signal client; the server gets it a
  // moment later.
  const auto until = std::chrono::steady_clock::now() + kAnswerBound;
  while (received_with(R"("kind":"session_accept")") == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  bool seen = false;
  for (const auto& text : server->received()) {
    const json message = json::parse(text, nullptr, false);
    if (message.value("t", "") != "signal" || message["payload"].value("kind", "") != "session_accept") continue;
    EXPECT_EQ(message["to"], viewer->id());
    EXPECT_EQ(message["payload"]["permissions"], protocol::permissions_to_value(expected));
    seen = true;
  }
  EXPECT_TRUE(seen);
  // The host session started (and, with no screen to show here, ends on its own).
  EXPECT_TRUE(host->event("session-state", [&](const json& e) { return e["session_id"] == id && e["role"] == "host"; }));
}

TEST_F(SessionCommands, RefuseEndExpiryAndUnknownSessions) {
  // Refused: the viewer's side ends with the reason.
  const std::string refused = request();
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", refused}, {"accept", false}, {"permissions", json::array()}}),
            "null");
  auto ended = viewer->event("session-state", [&](const json& e) { return e["session_id"] == refused && e["state"] == "ended"; });
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["message"], "recusado pelo usuário");
  EXPECT_EQ(text_of(*viewer, "session_info", {{"sessionId", refused}}), "error: sessão desconhecida");

  // Withdrawn by the viewer: the host's request goes when told, and session_info no longer knows it.
  const std::string withdrawn = request();
  EXPECT_EQ(text_of(*viewer, "end_session", {{"sessionId", withdrawn}}), "null");
  EXPECT_EQ(text_of(*viewer, "end_session", {{"sessionId", withdrawn}}), "null");  // unknown now: still null
  EXPECT_EQ(text_of(*viewer, "session_info", {{"sessionId", withdrawn}}), "error: sessão desconhecida");

  // Unanswered past its limit: expired for the host's user.
  const std::string late = request();
  EXPECT_TRUE(host->event("session-request-expired", [&](const json& e) { return e["session_id"] == late; }));
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", late}, {"accept", true}, {"permissions", json::object()}}),
            "error: pedido já expirou");
  EXPECT_EQ(text_of(*host, "list_sessions", json::object()), "[]");
}

// Accepting while the host has no server connection keeps the request, so the user can accept
// again once the server is back.
TEST_F(SessionCommands, AcceptingWithoutTheServerKeepsTheRequest) {
  const std::string id = request();
  const std::uint16_t port = server->port();
  const std::uint16_t relay_port = relay->port();
  server->stop();
  const auto until = std::chrono::steady_clock::now() + kAnswerBound;
  while (signal::signal_status(*host->core().signal()).relay && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", id}, {"accept", true}, {"permissions", json::object()}}),
            "error: sem conexão com o servidor");
  testserver::SignalServerOptions options;
  options.port = port;
  options.relay_addr = "127.0.0.1:" + std::to_string(relay_port);
  auto restarted = testserver::SignalServer::start(options);
  ASSERT_TRUE(restarted);
  server = std::move(restarted).value();
  ASSERT_TRUE(online(*host));
  EXPECT_EQ(text_of(*host, "respond_session", {{"sessionId", id}, {"accept", true}, {"permissions", json::object()}}),
            "null");
}

}  // namespace
}  // namespace zr::shell
