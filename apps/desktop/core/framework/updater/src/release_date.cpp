/*
 * Reads an RFC 3339 timestamp into its fields and prints such a date as text. The parser walks the
 * string once, from the fixed 19-character date and time to an optional fraction and a required
 * zone, and refuses text left over. The fields stay in the written local time, with the offset
 * kept beside them.
 */
#include "zr/framework/updater/release_date.hpp"

#include <cstdio>

namespace zr::framework::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly `width` digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t width, int& out) {
  if (pos + width > s.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!is_digit(s[pos + i])) return false;
    value = value * 10 + (s[pos + i] - '0');
  }
  out = value;
  return true;
}

// 2000 is a leap year, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; the parser tests the month earlier in the same
// condition.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

Failure<Error> invalid(std::string_view text) {
  return fail("data de publicação inválida: \"" + std::string(text.substr(0, 64)) + "\"");
}

}  // namespace

Result<ReleaseDate> parse_rfc3339(std::string_view s) {
  ReleaseDate d;
  // YYYY-MM-DDTHH:MM:SS
  if (!digits(s, 0, 4, d.year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, d.month) || s[7] != '-' ||
      !digits(s, 8, 2, d.day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, d.hour) || s[13] != ':' ||
      !digits(s, 14, 2, d.minute) || s[16] != ':' || !digits(s, 17, 2, d.second)) {
    return invalid(s);
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59) {
    return invalid(s);
  }
  std::size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::uint32_t nanos = 0;
    while (pos < s.size() && is_digit(s[pos])) {
      // Digits after the ninth are read but dropped, without rounding, so the value stays below
      // 10^9 and fits 32 bits.
      if (pos - start < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
      ++pos;
    }
    if (pos == start) return invalid(s);
    // Scales a short fraction to nanoseconds: ".25" is 25 after two digits, and seven more steps
    // make it 250000000.
    for (std::size_t n = pos - start; n < 9; ++n) nanos *= 10;
    d.nanosecond = nanos;
  }
  if (pos >= s.size()) return invalid(s);
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh = 0, om = 0;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59) {
      return invalid(s);
    }
    // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600.
    d.offset_seconds = (s[pos] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    pos += 6;
  } else {
    return invalid(s);
  }
  if (pos != s.size()) return invalid(s);
  return d;
}

std::string format_release_date(const ReleaseDate& d) {
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%09u", d.nanosecond);
  // Trailing zeros go, but one digit stays: 250000000 prints as 25, and 0 as 0.
  std::string frac(fraction);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  // The sign is printed separately, so hours and minutes are taken from the magnitude: -12600
  // becomes -03:30:00.
  const int offset = d.offset_seconds < 0 ? -d.offset_seconds : d.offset_seconds;
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second, frac.c_str(), d.offset_seconds < 0 ? '-' : '+', offset / 3600,
                (offset / 60) % 60, offset % 60);
  return out;
}

}  // namespace zr::framework::updater
