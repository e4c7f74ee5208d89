#include "zr/testserver/signal_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ws_test_client.hpp"
#include "zr/base/base64.hpp"
#include "zr/crypto/identity.hpp"

namespace zr::testserver {
namespace {

using json = nlohmann::json;

crypto::Identity identity(std::uint8_t seed) {
  crypto::Key32 secret{};
  secret.fill(seed);
  return crypto::Identity::from_secret(secret);
}

std::string register_text(const crypto::Identity& id, const char* alias = "A") {
  return json{{"t", "register"}, {"device_id", id.device_id()}, {"public_key", base64::encode(id.public_key())},
              {"alias", alias}, {"app_version", "0.2.2"}, {"proto_version", 1}}
      .dump();
}

json read_json(WsTestClient& client) {
  auto text = client.read();
  if (!text) return json("nothing");
  return json::parse(*text);
}

class SignalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = SignalServer::start({.relay_addr = "127.0.0.1:7"});
    ASSERT_TRUE(started.ok());
    server = std::move(*started);
  }
  std::unique_ptr<SignalServer> server;
};

TEST_F(SignalServerTest, RegistersLooksUpForwardsAndWakes) {
  const auto a = identity(1), b = identity(2);
  WsTestClient ca(server->port()), cb(server->port());
  ca.send(register_text(a));
  EXPECT_EQ(read_json(ca), (json{{"t", "registered"}, {"device_id", a.device_id()}, {"relay", {{"addr", "127.0.0.1:7"}}}}));
  cb.send(register_text(b, "B"));
  read_json(cb);

  ca.send(json{{"t", "lookup"}, {"device_id", b.device_id()}}.dump());
  EXPECT_EQ(read_json(ca), (json{{"t", "lookup_result"}, {"device_id", b.device_id()}, {"online", true}, {"alias", "B"},
                                 {"public_key", base64::encode(b.public_key())}}));
  ca.send(R"({"t":"lookup","device_id":"100000000"})");
  EXPECT_EQ(read_json(ca), (json{{"t", "lookup_result"}, {"device_id", "100000000"}, {"online", false}}));

  ca.send(json{{"t", "signal"}, {"to", b.device_id()}, {"payload", {{"kind", "session_end"}}}}.dump());
  EXPECT_EQ(read_json(cb), (json{{"t", "signal"}, {"from", a.device_id()}, {"payload", {{"kind", "session_end"}}}}));
  ca.send(R"({"t":"signal","to":"100000000","payload":1})");
  EXPECT_EQ(read_json(ca)["code"], "peer_offline");

  ca.send(R"({"t":"wake","device_id":"100000000","mac":"01:02:03:04:05:06"})");
  EXPECT_EQ(read_json(cb), (json{{"t", "signal"}, {"from", a.device_id()}, {"payload", {{"kind", "wake"}, {"mac", "01:02:03:04:05:06"}}}}));
  EXPECT_EQ(read_json(ca), (json{{"t", "wake_result"}, {"device_id", "100000000"}, {"helpers", 1}}));

  ca.send(R"({"t":"ping"})");
  EXPECT_EQ(read_json(ca), (json{{"t", "pong"}}));
  EXPECT_EQ(server->online().size(), 2u);
}

TEST_F(SignalServerTest, ErrorsForBadClients) {
  const auto a = identity(3), b = identity(4);
  WsTestClient client(server->port());
  struct Case { std::string text; std::string code; };
  const Case before_registration[] = {
      {"not json", "bad_message"},
      {R"({"t":"lookup","device_id":"1"})", "not_registered"},
      {json{{"t", "register"}, {"device_id", a.device_id()}, {"public_key", base64::encode(b.public_key())}}.dump(), "id_mismatch"},
      {R"({"t":"register","device_id":"1","public_key":"!!"})", "bad_message"},
  };
  for (const auto& c : before_registration) {
    client.send(c.text);
    EXPECT_EQ(read_json(client)["code"], c.code) << c.text;
  }
  client.send(register_text(a));
  read_json(client);
  client.send(R"({"t":"dance"})");
  EXPECT_EQ(read_json(client)["code"], "unsupported");
}

TEST(SignalServerErrorText, ReplacesTheTextOfEveryError) {
  const std::string text = R"(<img src=x onerror="window.__pwned=1">)";
  auto started = SignalServer::start({.error_message = text});
  ASSERT_TRUE(started.ok());
  WsTestClient client((*started)->port());
  client.send(R"({"t":"lookup","device_id":"1"})");
  EXPECT_EQ(read_json(client), (json{{"t", "error"}, {"code", "not_registered"}, {"message", text}}));
  client.send(register_text(identity(5)));
  read_json(client);
  client.send(R"({"t":"signal","to":"100000000","payload":1})");
  EXPECT_EQ(read_json(client), (json{{"t", "error"}, {"code", "peer_offline"}, {"message", text}}));
}

TEST_F(SignalServerTest, ControlsReachEveryConnection) {
  WsTestClient client(server->port());
  client.send(R"({"t":"ping"})");
  read_json(client);
  server->send_to_all("garbage");
  EXPECT_EQ(client.read(), "garbage");
  server->set_silent(true);
  client.send(R"({"t":"ping"})");
  EXPECT_EQ(client.read(std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_EQ(server->received().size(), 2u);
  server->drop_connections();
  EXPECT_EQ(client.read(), std::nullopt);
}

TEST(SignalServerLife, RestartsOnTheSamePort) {
  auto first = SignalServer::start({});
  ASSERT_TRUE(first.ok());
  const auto port = (*first)->port();
  {
    WsTestClient client(port);
    client.send(R"({"t":"ping"})");
    EXPECT_TRUE(client.read().has_value());
    (*first)->stop();
    EXPECT_EQ(client.read(), std::nullopt);
  }
  auto second = SignalServer::start({.port = port});
  ASSERT_TRUE(second.ok()) << second.error().describe();
  WsTestClient client(port);
  client.send(R"({"t":"ping"})");
  EXPECT_EQ(client.read(), R"({"t":"pong"})");
}

}  // namespace
}  // namespace zr::testserver
