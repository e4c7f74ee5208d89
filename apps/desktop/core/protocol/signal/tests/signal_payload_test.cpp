#include "zr/protocol/signal/signal_payload.hpp"

#include <gtest/gtest.h>

#include "zr/protocol/signal/json_text.hpp"

namespace zr::protocol {
namespace {

using json = nlohmann::json;

std::string text_of(SignalPayload payload) {
  std::string out;
  write_json_value(out, signal_payload_to_value(std::move(payload)));
  return out;
}

constexpr const char* kDefaultPermissions =
    R"({"audio":false,"clipboard_files":false,"clipboard_text":true,"control_input":true,"file_manager":false,)"
    R"("lock_local_input":false,"privacy_mode":false,"record":false,"restart":false,"system_info":true,"view":true})";

TEST(SignalPayload, WrittenWithSortedKeys) {
  struct Case { SignalPayload payload; std::string text; };
  const Case cases[] = {
      {payload::SessionRequest{"s1", std::nullopt, "K", true},
       R"({"kind":"session_request","public_key":"K","requester_alias":null,"session_id":"s1","use_password":true})"},
      {payload::SessionRequest{"s1", "Ana", "K", false},
       R"({"kind":"session_request","public_key":"K","requester_alias":"Ana","session_id":"s1","use_password":false})"},
      {payload::SessionAccept{"s1", Permissions{}, "relay:1"},
       std::string(R"({"kind":"session_accept","permissions":)") + kDefaultPermissions + R"(,"relay":"relay:1","session_id":"s1"})"},
      {payload::SessionReject{"s1", "Recusado pelo usuário."},
       "{\"kind\":\"session_reject\",\"reason\":\"Recusado pelo usu\xc3\xa1rio.\",\"session_id\":\"s1\"}"},
      {payload::SessionEnd{"s1"}, R"({"kind":"session_end","session_id":"s1"})"},
      {payload::Wake{"01:02:03:04:05:06"}, R"({"kind":"wake","mac":"01:02:03:04:05:06"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.payload), c.text);
}

TEST(SignalPayload, RoundTrips) {
  const SignalPayload payloads[] = {
      payload::SessionRequest{"s", std::nullopt, "K", true}, payload::SessionRequest{"s", " a ", "K", false},
      payload::SessionAccept{"s", Permissions{}, "r"},      payload::SessionReject{"s", "r"},
      payload::SessionEnd{"s"},                             payload::Wake{"m"},
  };
  for (const auto& p : payloads) {
    auto back = signal_payload_from_value(signal_payload_to_value(p));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, p);
  }
}

TEST(SignalPayload, ReadsLeniently) {
  struct Case { std::string text; SignalPayload payload; };
  const Case cases[] = {
      {R"({"kind":"session_request","session_id":"s","public_key":"K","use_password":true})",
       payload::SessionRequest{"s", std::nullopt, "K", true}},
      {R"({"kind":"session_request","session_id":"s","public_key":"K","use_password":true,"requester_alias":null})",
       payload::SessionRequest{"s", std::nullopt, "K", true}},
      {R"({"kind":"session_accept","session_id":"s","permissions":{},"relay":"r"})",
       payload::SessionAccept{"s", Permissions{}, "r"}},
      {R"({"kind":"session_end","session_id":"s","extra":[1,2],"more":{}})", payload::SessionEnd{"s"}},
      {R"({"mac":"m","kind":"wake"})", payload::Wake{"m"}},
  };
  for (const auto& c : cases) {
    auto result = signal_payload_from_value(json::parse(c.text));
    ASSERT_TRUE(result.ok()) << c.text << " -> " << result.error();
    EXPECT_EQ(*result, c.payload) << c.text;
  }
}

TEST(SignalPayload, Refuses) {
  const std::string cases[] = {
      "null",
      R"("session_end")",
      "5",
      "[]",
      R"({})",
      R"({"kind":5,"session_id":"s"})",
      R"({"kind":"Session_end","session_id":"s"})",
      R"({"kind":"session_start","session_id":"s"})",
      R"({"kind":"session_end"})",
      R"({"kind":"session_end","session_id":5})",
      R"({"kind":"session_request","session_id":"s","public_key":"K"})",
      R"({"kind":"session_request","session_id":"s","public_key":"K","use_password":"true"})",
      R"({"kind":"session_request","session_id":"s","public_key":"K","use_password":true,"requester_alias":1})",
      R"({"kind":"session_request","session_id":"s","use_password":true})",
      R"({"kind":"session_accept","session_id":"s","relay":"r"})",
      R"({"kind":"session_accept","session_id":"s","permissions":"all","relay":"r"})",
      R"({"kind":"session_accept","session_id":"s","permissions":{}})",
      R"({"kind":"session_reject","session_id":"s"})",
      R"({"kind":"wake"})",
  };
  for (const auto& text : cases) {
    auto result = signal_payload_from_value(json::parse(text));
    EXPECT_FALSE(result.ok()) << text;
  }
}

}  // namespace
}  // namespace zr::protocol
