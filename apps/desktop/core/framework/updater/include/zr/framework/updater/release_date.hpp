#pragma once
// The publication date of a release: an RFC 3339 date and time with its UTC offset, kept as
// written (local time and offset), and the form the page is shown.
#include <cstdint>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::updater {

struct ReleaseDate {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC

  bool operator==(const ReleaseDate&) const = default;
};

// "2025-03-01T09:05:07Z", "2025-03-01t09:05:07.25-03:00", ... Letters T and Z in either case;
// a fraction of any length (digits past the nanosecond are dropped); days checked against the
// month and leap years; seconds 00 to 59.
Result<ReleaseDate> parse_rfc3339(std::string_view text);

// "2025-03-01 9:05:07.0 +00:00:00": year of at least four digits, hour without leading zero,
// the nanoseconds without trailing zeros (at least one digit), the offset with its sign and
// seconds.
std::string format_release_date(const ReleaseDate& date);

}  // namespace zr::framework::updater
