#include "zr/protocol/signal/server_msg.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

using namespace std::string_literals;

using json = nlohmann::json;

TEST(ServerMsg, Reads) {
  struct Case { std::string text; ServerMsg msg; };
  const Case cases[] = {
      {R"({"t":"pong"})", server::Pong{}},
      {R"({"x":1,"t":"pong"})", server::Pong{}},
      {R"({"t":"pong","extra":[1,{"a":null}]})", server::Pong{}},
      {"{\"t\":\"pong\"}\n", server::Pong{}},
      {R"({"t":"registered","device_id":"1","relay":{"addr":"r:1"}})", server::Registered{"1", {"r:1"}}},
      {R"({"relay":{"port":2,"addr":"r:1"},"t":"registered","device_id":"1"})", server::Registered{"1", {"r:1"}}},
      {R"({"t":"lookup_result","device_id":"1","online":true})", server::LookupResult{"1", true, {}, {}}},
      {R"({"t":"lookup_result","device_id":"1","online":false,"alias":null,"public_key":null})",
       server::LookupResult{"1", false, {}, {}}},
      {R"({"t":"lookup_result","device_id":"1","online":true,"alias":"A","public_key":"K"})",
       server::LookupResult{"1", true, "A", "K"}},
      {R"({"t":"signal","from":"1","payload":null})", server::Signal{"1", nullptr}},
      {R"({"t":"signal","from":"1","payload":{"kind":"nope"}})", server::Signal{"1", json{{"kind", "nope"}}}},
      {R"({"t":"wake_result","device_id":"1","helpers":2})", server::WakeResult{"1", 2}},
      {R"({"t":"wake_result","device_id":"1","helpers":4294967295})", server::WakeResult{"1", 4294967295u}},
      {R"({"t":"error","code":"not_registered","message":"m"})", server::Error{ServerErrorCode::NotRegistered, "m"}},
      {R"({"t":"error","code":"peer_offline","message":"m"})", server::Error{ServerErrorCode::PeerOffline, "m"}},
      {R"({"t":"error","code":"bad_message","message":"m"})", server::Error{ServerErrorCode::BadMessage, "m"}},
      {R"({"t":"error","code":"id_mismatch","message":"m"})", server::Error{ServerErrorCode::IdMismatch, "m"}},
      {R"({"t":"error","code":"unsupported","message":"m"})", server::Error{ServerErrorCode::Unsupported, "m"}},
  };
  for (const auto& c : cases) {
    auto result = server_msg_from_json(c.text);
    ASSERT_TRUE(result.ok()) << c.text << " -> " << result.error();
    EXPECT_EQ(*result, c.msg) << c.text;
  }
}

TEST(ServerMsg, Refuses) {
  struct Case { std::string text; std::string error; };
  const Case cases[] = {
      {R"({"t":"pong"}{"t":"pong"})", ""},
      {"{\"t\":\"pong\"}\0{\"t\":5}"s, "NUL byte"},
      {"[\"pong\"]", "invalid type: sequence, expected internally tagged enum ServerMsg"},
      {"\"pong\"", "invalid type: string \"pong\", expected internally tagged enum ServerMsg"},
      {"null", ""},
      {"{}", "missing field `t`"},
      {R"({"t":"Pong"})", "unknown variant \"Pong\", expected one of `registered`, `lookup_result`, `signal`, `wake_result`, `error`, `pong`"},
      {R"({"t":"hello"})", ""},
      {R"({"t":"pong","t":"pong"})", "duplicate key \"t\""},
      {R"({"t":5})", "invalid type: integer `5`, expected a string"},
      {R"({"t":"registered","device_id":"1","relay":"r:1"})", "invalid type: string \"r:1\", expected struct RelayInfo"},
      {R"({"t":"registered","device_id":"1","relay":{}})", "missing field `addr`"},
      {R"({"t":"registered","relay":{"addr":"a"}})", "missing field `device_id`"},
      {R"({"t":"registered","device_id":"1","device_id":"1","relay":{"addr":"a"}})", ""},
      {R"({"t":"lookup_result","device_id":"1"})", "missing field `online`"},
      {R"({"t":"lookup_result","device_id":"1","online":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"t":"lookup_result","device_id":"1","online":true,"alias":5})", ""},
      {R"({"t":"wake_result","device_id":"1","helpers":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"t":"wake_result","device_id":"1","helpers":3e0})", ""},
      {R"({"t":"wake_result","device_id":"1","helpers":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"t":"wake_result","device_id":"1","helpers":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"t":"wake_result","device_id":"1","helpers":"2"})", ""},
      {R"({"t":"error","code":"Peer_offline","message":"m"})", ""},
      {R"({"t":"error","code":"other","message":"m"})", ""},
      {R"({"t":"error","code":1,"message":"m"})", ""},
      {R"({"t":"error","code":"unsupported"})", "missing field `message`"},
      {R"({"t":"signal","payload":{}})", "missing field `from`"},
      {R"({"t":"signal","from":1,"payload":{}})", ""},
      {R"({"t":"signal","from":"1"})", "missing field `payload`"},
      {R"({"t":"signal","from":"1","payload":{"a":1,"a":2}})", ""},
  };
  for (const auto& c : cases) {
    auto result = server_msg_from_json(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ(result.error(), c.error) << c.text;
    }
    EXPECT_FALSE(result.error().empty());
  }
}

TEST(ServerMsg, ErrorCodeNames) {
  struct Case { ServerErrorCode code; std::string value, log; };
  const Case cases[] = {
      {ServerErrorCode::NotRegistered, "not_registered", "NotRegistered"},
      {ServerErrorCode::PeerOffline, "peer_offline", "PeerOffline"},
      {ServerErrorCode::BadMessage, "bad_message", "BadMessage"},
      {ServerErrorCode::IdMismatch, "id_mismatch", "IdMismatch"},
      {ServerErrorCode::Unsupported, "unsupported", "Unsupported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_error_code_to_value(c.code), c.value);
    EXPECT_EQ(server_error_code_log_name(c.code), c.log);
    EXPECT_EQ(server_error_code_from_value(c.value), c.code);
  }
  EXPECT_EQ(server_error_code_from_value("NotRegistered"), std::nullopt);
}

TEST(ServerMsg, NestingLimitCountsTheMessageAsLevelOne) {
  auto with_payload_depth = [](int levels) {
    // The payload's outermost array is level 2.
    std::string text = R"({"t":"signal","from":"1","payload":)";
    for (int i = 1; i < levels; ++i) text += "[";
    for (int i = 1; i < levels; ++i) text += "]";
    return text + "}";
  };
  EXPECT_TRUE(server_msg_from_json(with_payload_depth(127)).ok());
  EXPECT_FALSE(server_msg_from_json(with_payload_depth(128)).ok());
}

}  // namespace
}  // namespace zr::protocol
