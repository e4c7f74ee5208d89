/*
 * Checks that version texts are parsed strictly, written back unchanged and put in order.
 * parse_semver takes the exact form, while parse_release_version first strips leading "v" letters.
 * The order covers build metadata too, so two versions compare equal only when those parts match
 * as well.
 */
#include "zr/framework/updater/semver.hpp"

#include <gtest/gtest.h>

namespace zr::framework::updater {
namespace {

TEST(SemVer, ReadsAndWritesTheNormalForm) {
  struct Case {
    const char* text;
    const char* normal;  // nullptr: refused
  };
  // 18446744073709551615 is the largest 64-bit unsigned value; one more must be refused, not
  // wrapped to 0. Leading zeros are refused in the three numbers and in numeric pre-release parts
  // such as "01", but allowed in "0x", which is not a number, and in build metadata such as "007".
  const Case cases[] = {
      {"0.2.2", "0.2.2"},
      {"1.22.333", "1.22.333"},
      {"1.0.0-alpha.1", "1.0.0-alpha.1"},
      {"1.0.0-alpha-1.0x", "1.0.0-alpha-1.0x"},
      {"1.0.0+build.007", "1.0.0+build.007"},
      {"1.0.0-rc.1+exp.sha.5114f85", "1.0.0-rc.1+exp.sha.5114f85"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", nullptr},
      {"1.0", nullptr},
      {"1.0.0.0", nullptr},
      {"01.0.0", nullptr},
      {"1.0.0-01", nullptr},
      {"1.0.0-", nullptr},
      {"1.0.0-a..b", nullptr},
      {"1.0.0+", nullptr},
      {"1.0.0+a_b", nullptr},
      {" 1.0.0", nullptr},
      {"1.0.0 ", nullptr},
      {"v1.0.0", nullptr},
      {"", nullptr},
      {"1..0", nullptr},
      {"a.b.c", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semver(c.text);
    if (!c.normal) {
      EXPECT_FALSE(v.ok());
      continue;
    }
    ASSERT_TRUE(v.ok()) << v.error().describe();
    EXPECT_EQ(v->to_string(), c.normal);
  }
}

TEST(SemVer, ReleaseVersionsDropLeadingVs) {
  EXPECT_EQ(parse_release_version("v0.3.0")->to_string(), "0.3.0");
  EXPECT_EQ(parse_release_version("vvv0.3.0-beta")->to_string(), "0.3.0-beta");
  // Only the lowercase letter is stripped.
  EXPECT_FALSE(parse_release_version("V0.3.0").ok());
  EXPECT_FALSE(parse_release_version("v").ok());
  EXPECT_EQ(parse_release_version("x").error().message, "versão inválida: \"x\"");
}

TEST(SemVer, OrdersAsReleasesFollowEachOther) {
  // Each strictly before the next.
  const char* ascending[] = {
      "0.2.1",         "0.2.2-alpha",      "0.2.2-alpha.1", "0.2.2-alpha.beta", "0.2.2-beta",
      "0.2.2-beta.2",  "0.2.2-beta.11",    "0.2.2-rc.1",    "0.2.2",            "0.2.2+1",
      "0.2.2+2",       "0.2.2+10",         "0.2.2+a",       "0.2.10",           "0.10.0",
      "1.0.0",         "10.0.0",
  };
  // Only neighbours are compared. Numeric parts must compare as numbers: as text, "beta.11" would
  // come before "beta.2" and "0.2.10" before "0.2.2".
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    const auto a = *parse_semver(ascending[i]), b = *parse_semver(ascending[i + 1]);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(a == b);
  }
  EXPECT_TRUE(*parse_semver("1.2.3") == *parse_semver("1.2.3"));
  EXPECT_TRUE((*parse_semver("1.2.3+01") <=> *parse_semver("1.2.3+1")) != 0);  // total order
}

}  // namespace
}  // namespace zr::framework::updater
