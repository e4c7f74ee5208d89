/*
 * Checks which listen addresses are accepted and how the access token is made and compared. An
 * accepted address is carried on into the base URL, which shows that an IPv6 address gets its
 * brackets there.
 */
#include "listen_address.hpp"

#include <gtest/gtest.h>

#include "access_token.hpp"

namespace zr::framework::headless {
namespace {

TEST(ListenAddress, OnlyLoopbackAddressesAreTaken) {
  struct Case {
    const char* text;
    const char* base;  // nullptr: refused
  };
  const Case cases[] = {
      {"127.0.0.1", "http://127.0.0.1:8080"},
      {"127.0.0.2", "http://127.0.0.2:8080"},
      {"::1", "http://[::1]:8080"},
      {"0.0.0.0", nullptr},
      {"::", nullptr},
      {"192.168.1.10", nullptr},
      {"::ffff:127.0.0.1", nullptr},
      {"localhost", nullptr},
      {"", nullptr},
      {"127.0.0.1:80", nullptr},
  };
  // A refused row stops at the continue, because there is no address to build a URL from.
  for (const Case& c : cases) {
    auto address = parse_loopback_address(c.text);
    if (!c.base) {
      EXPECT_FALSE(address) << c.text;
      continue;
    }
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(base_url_of(*address, 8080), c.base);
  }
}

TEST(AccessToken, RandomLowercaseHexAndExactComparison) {
  auto a = random_token();
  auto b = random_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);

  EXPECT_TRUE(same_secret(*a, *a));
  EXPECT_FALSE(same_secret(*b, *a));
  // The token has 32 characters, so these two try 31 and 33: a matching prefix is not enough in
  // either direction.
  EXPECT_FALSE(same_secret(a->substr(0, 31), *a));
  EXPECT_FALSE(same_secret(*a + "0", *a));
  EXPECT_FALSE(same_secret("", ""));  // no secret, no entry
}

}  // namespace
}  // namespace zr::framework::headless
