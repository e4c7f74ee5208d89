#include "zr/protocol/signal/client_msg.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

std::string write(const ClientMsg& msg) {
  std::string out;
  client_msg_write_json(msg, out);
  return out;
}

TEST(ClientMsg, ExactTexts) {
  struct Case { ClientMsg msg; std::string text; };
  const Case cases[] = {
      {client::Ping{}, R"({"t":"ping"})"},
      {client::Lookup{"123456789"}, R"({"t":"lookup","device_id":"123456789"})"},
      {client::Register{"123456789", "S0VZ", std::nullopt, "0.2.2", 1},
       R"({"t":"register","device_id":"123456789","public_key":"S0VZ","alias":null,"app_version":"0.2.2","proto_version":1})"},
      {client::Register{"1", "k", "Sala \"A\"\nJo\xc3\xa3o", "0.2.2", 65535},
       "{\"t\":\"register\",\"device_id\":\"1\",\"public_key\":\"k\",\"alias\":\"Sala \\\"A\\\"\\nJo\xc3\xa3o\","
       "\"app_version\":\"0.2.2\",\"proto_version\":65535}"},
      {client::Wake{"123456789", "01:23:45:67:89:ab"}, R"({"t":"wake","device_id":"123456789","mac":"01:23:45:67:89:ab"})"},
      {client::Signal{"987654321", nlohmann::json{{"session_id", "ab"}, {"kind", "session_end"}}},
       R"({"t":"signal","to":"987654321","payload":{"kind":"session_end","session_id":"ab"}})"},
      {client::Signal{"9", nullptr}, R"({"t":"signal","to":"9","payload":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.msg), c.text);
}

TEST(ClientMsg, AppendsToBuffer) {
  std::string out = "x";
  client_msg_write_json(client::Ping{}, out);
  EXPECT_EQ(out, R"(x{"t":"ping"})");
}

}  // namespace
}  // namespace zr::protocol
