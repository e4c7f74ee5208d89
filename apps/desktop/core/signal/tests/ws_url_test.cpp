/*
 * Tables of WebSocket URLs check how parse_ws_url splits them and which it refuses.
 */
#include <gtest/gtest.h>

#include "ws_connection.hpp"

namespace zr::signal::detail {
namespace {

TEST(WsUrl, Parses) {
  struct Case { std::string url; bool tls; std::string host, port, target; bool ip; };
  // A missing port becomes 80 or 443 by scheme, and a missing path becomes "/", also before a
  // query ("?q" gives "/?q"). IPv6 brackets and the fragment are dropped.
  const Case cases[] = {
      {"ws://127.0.0.1:8080/v1/signal", false, "127.0.0.1", "8080", "/v1/signal", true},
      {"wss://signal.example/v1/signal", true, "signal.example", "443", "/v1/signal", false},
      {"ws://localhost", false, "localhost", "80", "/", false},
      {"wss://[::1]:9443/x?y=1", true, "::1", "9443", "/x?y=1", true},
      {"ws://h:1?q", false, "h", "1", "/?q", false},
      {"wss://203.0.113.7/v1/signal#frag", true, "203.0.113.7", "443", "/v1/signal", true},
  };
  for (const auto& c : cases) {
    auto url = parse_ws_url(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->host_is_ip, c.ip) << c.url;
  }
}

TEST(WsUrl, Refuses) {
  // Port 0 and 65536 sit just outside the valid range; user info, an unclosed bracket and an
  // upper-case scheme are refused too.
  for (std::string url : {"http://h/", "ws://", "ws://:80/", "ws://h:0/", "ws://h:65536/", "ws://h:x/", "ws://u@h/",
                          "wss://[::1/", "WS://h/", "ws://h:-1/"}) {
    EXPECT_FALSE(parse_ws_url(url).ok()) << url;
  }
}

}  // namespace
}  // namespace zr::signal::detail
