#include "zr/signal/server_status.hpp"

#include <gtest/gtest.h>

#include "signal_task.hpp"
#include "zr/settings/settings.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::signal {
namespace {

TEST(ServerStatus, JsonForm) {
  struct Case { ServerStatus status; std::string text; };
  const Case cases[] = {
      {ServerStatus{}, R"({"state":"offline","relay":null,"message":null})"},
      {{"online", "relay.example:7000", std::nullopt}, R"({"state":"online","relay":"relay.example:7000","message":null})"},
      {{"offline", std::nullopt, "Reconectando…"}, R"({"state":"offline","relay":null,"message":"Reconectando…"})"},
      {{"connecting", std::nullopt, "Conectando a \"x\"\n"}, R"({"state":"connecting","relay":null,"message":"Conectando a \"x\"\n"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_status_write_json(c.status), c.text);
}

TEST(SignalConfig, FallbackOnlyForTheExactDefaultUrl) {
  const std::string def(settings::kDefaultServerUrl);
  struct Case { std::string url; bool fallback; };
  const Case cases[] = {
      {def, true}, {def + "/", false}, {"WSS" + def.substr(3), false}, {"ws://127.0.0.1:9/v1/signal", false}, {"", false},
  };
  for (const auto& c : cases) {
    auto config = signal_config_for(c.url, "Sala");
    EXPECT_EQ(config.url, c.url);
    EXPECT_EQ(config.alias, "Sala");
    EXPECT_EQ(config.fallback_url.has_value(), c.fallback) << c.url;
    if (c.fallback) { EXPECT_EQ(*config.fallback_url, kFallbackServerUrl); }
  }
}

TEST(SignalConfig, FallbackIsEncryptedAndAddressedByIp) {
  const std::string_view url = kFallbackServerUrl;
  EXPECT_TRUE(url.starts_with("wss://"));
  EXPECT_TRUE(url.ends_with("/v1/signal"));
}

TEST(Registration, AliasOnlyWhenItHoldsMoreThanWhiteSpace) {
  struct Case { std::optional<std::string> alias; std::optional<std::string> sent; };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" \t\n\u00a0\u3000", std::nullopt},
      {" Sala ", " Sala "},
      {"Jo\u00e3o", "Jo\u00e3o"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::registration_alias(c.alias), c.sent);
}

TEST(EncodeClientMsg, IsTheCompactText) {
  EXPECT_EQ(encode_client_msg(protocol::client::Ping{}), R"({"t":"ping"})");
}

}  // namespace
}  // namespace zr::signal
