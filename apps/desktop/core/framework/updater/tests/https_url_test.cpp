/*
 * Checks how parse_https_url splits an address into host, port, request target and Host header,
 * and which addresses it refuses. Two kinds of refusal are kept apart by their text: a malformed
 * HTTPS address and a scheme other than HTTPS.
 */
#include "zr/framework/updater/https_url.hpp"

#include <gtest/gtest.h>

namespace zr::framework::updater {
namespace {

TEST(HttpsUrl, TakesOnlyWellFormedHttpsAddresses) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    std::uint16_t port;
    const char* target;
    const char* host_header;
  };
  // The scheme matches in either case, the port defaults to 443, and a missing path becomes "/",
  // also before a query. IPv6 hosts are stored without brackets and get them back in the Host
  // header, which names the port only when it is not the default. Among the refused, port 65536 is
  // one above the 16-bit range, and a space or line break would break up the request line.
  const Case cases[] = {
      {"https://signal.zavel.remote/releases/latest.json", "signal.zavel.remote", 443, "/releases/latest.json",
       "signal.zavel.remote"},
      {"HTTPS://example.org", "example.org", 443, "/", "example.org"},
      {"https://127.0.0.1:8443/a?b=c", "127.0.0.1", 8443, "/a?b=c", "127.0.0.1:8443"},
      {"https://example.org?x=1", "example.org", 443, "/?x=1", "example.org"},
      {"https://[::1]:9/x", "::1", 9, "/x", "[::1]:9"},
      {"https://example.org:0/", nullptr, 0, nullptr, nullptr},
      {"https://example.org:65536/", nullptr, 0, nullptr, nullptr},
      {"https://example.org:/", nullptr, 0, nullptr, nullptr},
      {"https://user@example.org/", nullptr, 0, nullptr, nullptr},
      {"https:///x", nullptr, 0, nullptr, nullptr},
      {"https://[::1/x", nullptr, 0, nullptr, nullptr},
      {"https://[nope]/x", nullptr, 0, nullptr, nullptr},
      {"https://example.org/a b", nullptr, 0, nullptr, nullptr},
      {"https://example.org/a\r\nHost: x", nullptr, 0, nullptr, nullptr},
      {"https://example.org/#frag", nullptr, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = parse_https_url(c.url);
    if (!c.host) {
      ASSERT_FALSE(url.ok());
      // The message repeats the address exactly as given, line breaks included.
      EXPECT_EQ(url.error().message, std::string("endereço inválido: ") + c.url);
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().describe();
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->host_header(), c.host_header);
  }
}

// An address with no scheme at all, such as "example.org", gets the same answer as a foreign
// scheme; HTTPS is not assumed.
TEST(HttpsUrl, OtherSchemesAreRefused) {
  for (const char* url : {"http://example.org/x", "ftp://example.org/", "file:///etc/passwd", "example.org", ""}) {
    auto parsed = parse_https_url(url);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message, std::string("apenas endereços HTTPS são aceitos: ") + url);
  }
}

}  // namespace
}  // namespace zr::framework::updater
