/*
 * Checks the reading of RFC 3339 timestamps and the text they are shown as. Each row goes through
 * parse_rfc3339 and, if accepted, through format_release_date, so the expected text covers both
 * steps; rows without one must be refused.
 */
#include "zr/framework/updater/release_date.hpp"

#include <gtest/gtest.h>

namespace zr::framework::updater {
namespace {

TEST(ReleaseDate, ReadsRfc3339AndShowsThePageForm) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
  };
  // The shown form drops the hour's leading zero, cuts the fraction to nine digits and strips its
  // trailing zeros but keeps at least one digit: ".000100" becomes ".0001" and a whole second
  // ".0". 1900 has no 29 February, being divisible by 100 but not by 400.
  const Case cases[] = {
      {"2025-03-01T09:05:07Z", "2025-03-01 9:05:07.0 +00:00:00"},
      {"2025-03-01t09:05:07z", "2025-03-01 9:05:07.0 +00:00:00"},
      {"2025-03-01T23:59:59.5-03:00", "2025-03-01 23:59:59.5 -03:00:00"},
      {"2025-03-01T00:00:00.123456789+05:30", "2025-03-01 0:00:00.123456789 +05:30:00"},
      {"2025-03-01T00:00:00.1234567891234Z", "2025-03-01 0:00:00.123456789 +00:00:00"},
      {"2025-03-01T00:00:00.000100Z", "2025-03-01 0:00:00.0001 +00:00:00"},
      {"2025-03-01T00:00:00-00:00", "2025-03-01 0:00:00.0 +00:00:00"},
      {"2024-02-29T12:00:00Z", "2024-02-29 12:00:00.0 +00:00:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01 0:00:00.0 +00:00:00"},
      {"2023-02-29T12:00:00Z", nullptr},
      {"1900-02-29T12:00:00Z", nullptr},
      {"2025-13-01T00:00:00Z", nullptr},
      {"2025-04-31T00:00:00Z", nullptr},
      {"2025-03-01T24:00:00Z", nullptr},
      {"2025-03-01T00:60:00Z", nullptr},
      {"2025-03-01T00:00:60Z", nullptr},
      {"2025-03-01T00:00:00", nullptr},
      {"2025-03-01 00:00:00Z", nullptr},
      {"2025-03-01T00:00:00.Z", nullptr},
      {"2025-03-01T00:00:00+0300", nullptr},
      {"2025-03-01T00:00:00+24:00", nullptr},
      {"2025-03-01T00:00:00Z ", nullptr},
      {"2025-3-01T00:00:00Z", nullptr},
      {"ontem", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = parse_rfc3339(c.text);
    if (!c.shown) {
      ASSERT_FALSE(d.ok());
      // The message quotes the input unchanged.
      EXPECT_EQ(d.error().message, std::string("data de publicação inválida: \"") + c.text + "\"");
      continue;
    }
    ASSERT_TRUE(d.ok()) << d.error().describe();
    EXPECT_EQ(format_release_date(*d), c.shown);
  }
}

}  // namespace
}  // namespace zr::framework::updater
