#include "request_text.hpp"

#include <gtest/gtest.h>

namespace zr::framework::headless {
namespace {

TEST(RequestText, TargetPathDropsQueryAndFragment) {
  EXPECT_EQ(target_path("/w/main?token=ab"), "/w/main");
  EXPECT_EQ(target_path("/a#b?c"), "/a");
  EXPECT_EQ(target_path("/"), "/");
}

TEST(RequestText, QueryValues) {
  struct Case {
    const char* target;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"/windows?token=abc", "token", "abc"},
      {"/windows?a=1&token=abc&token=zzz", "token", "abc"},  // the first one counts
      {"/windows?tokenx=1&token=2", "token", "2"},
      {"/windows?token", "token", ""},
      {"/windows?token=", "token", ""},
      {"/windows", "token", std::nullopt},
      {"/windows?x=1", "token", std::nullopt},
      {"/s?label=session-%41b", "label", "session-Ab"},
      {"/s?label=a%2", "label", std::nullopt},    // cut escape
      {"/s?label=a%zz", "label", std::nullopt},   // not hex
      {"/s?label=a%00b", "label", std::nullopt},  // NUL byte
      {"/s?label=a+b", "label", "a+b"},
      {"/s?label=ab#frag", "label", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(query_value(c.target, c.key), c.value) << c.target;
  }
}

TEST(RequestText, PercentEncodingRoundTrips) {
  const std::string label = "session-\"<é>&/ ?";
  const std::string encoded = percent_encode(label);
  EXPECT_EQ(encoded.find_first_of("\"<>&/ ?"), std::string::npos) << encoded;
  EXPECT_EQ(percent_decode(encoded), label);
  EXPECT_EQ(percent_encode("main-1_2.3~"), "main-1_2.3~");
}

TEST(RequestText, CookieValues) {
  struct Case {
    const char* header;
    std::optional<std::string_view> value;
  };
  const Case cases[] = {
      {"zr_session_80=abc", "abc"},
      {"a=1; zr_session_80=abc; b=2", "abc"},
      {"a=1;zr_session_80 = abc ;b=2", "abc"},
      {"zr_session_800=abc", std::nullopt},
      {"xzr_session_80=abc", std::nullopt},
      {"zr_session_80", std::nullopt},
      {"", std::nullopt},
      {"zr_session_80=first; zr_session_80=second", "first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cookie_value(c.header, "zr_session_80"), c.value) << c.header;
  }
}

}  // namespace
}  // namespace zr::framework::headless
