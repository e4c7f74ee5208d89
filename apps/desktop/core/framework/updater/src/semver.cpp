/*
 * Parses semantic versions, prints them and puts them in a total order. The parser cuts the text
 * into core, pre-release and build parts, then checks each strictly, and any fault refuses the
 * whole text. Comparison goes through the numbers first, then the pre-release list, then the build
 * list. Release versions take the same path after leading "v" letters are dropped.
 */
#include "zr/framework/updater/semver.hpp"

#include <algorithm>

namespace zr::framework::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

Failure<Error> invalid(std::string_view text) {
  return fail("versão inválida: \"" + std::string(text.substr(0, 64)) + "\"");
}

std::optional<std::uint64_t> read_number(std::string_view s) {
  // "0" is accepted, while "01" and an empty field are refused.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. At 1844674407370955161 a next digit of 5
    // gives exactly UINT64_MAX and passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; `numeric_strict` refuses numbers with leading zeros (pre-release).
std::optional<std::vector<std::string>> read_identifiers(std::string_view s, bool numeric_strict) {
  std::vector<std::string> out;
  for (;;) {
    const auto dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    // Empty parts are refused, so "rc..1", "rc." and a bare "-" after the core all fail.
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_ident_char)) return std::nullopt;
    if (numeric_strict && all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Numbers compare by value (a longer digit string without leading zeros is larger); equal
// values fall back to the bytes so that the order stays total.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    const auto strip = [](const std::string& s) {
      std::string_view v = s;
      while (v.size() > 1 && v[0] == '0') v.remove_prefix(1);
      return v;
    };
    const std::string_view sa = strip(a), sb = strip(b);
    // With leading zeros gone, the longer number is the larger, so any length compares without
    // conversion: "10" beats "9" although its first byte is smaller.
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    if (auto c = sa.compare(sb); c != 0) return c <=> 0;
    // Reached only for equal values, such as "01" and "1" in build parts. The bytes then put "01"
    // first, so only identical text compares as equal.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts below one with letters, so "rc.1" comes before "rc.beta".
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When the shared identifiers are equal, the shorter list is the lesser: "rc" comes before
  // "rc.1".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ".") + p;
  return out;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release precedes its release, so 1.2.0-rc.1 is less than 1.2.0. This needs its own test
  // because compare_lists would put the empty list first.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // Build parts count here, beyond semver precedence: 1.2.0 is less than 1.2.0+1, and two versions
  // differing only in build are not equal.
  return compare_lists(a.build, b.build);
}

Result<SemVer> parse_semver(std::string_view text) {
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  // The "+" has to be cut before the "-", because a build part may hold a dash: "1.2.3+a-b" has no
  // pre-release. The first dash then ends the core, so "1.2.3-rc-1" has the pre-release "rc-1".
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  SemVer v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid(text);
    const auto number = read_number(rest.substr(0, dot));
    if (!number) return invalid(text);
    *fields[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  // The flags tell an absent part from an empty one, so "1.2.3-" reaches read_identifiers and is
  // refused.
  if (has_pre) {
    auto ids = read_identifiers(pre_text, /*numeric_strict=*/true);
    if (!ids) return invalid(text);
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = read_identifiers(build_text, /*numeric_strict=*/false);
    if (!ids) return invalid(text);
    v.build = std::move(*ids);
  }
  return v;
}

// Drops every leading "v", so "v1.2.3" and "vv1.2.3" both read as 1.2.3. A failure quotes the text
// as it was given, prefix included.
Result<SemVer> parse_release_version(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  auto v = parse_semver(rest);
  if (!v) return invalid(text);
  return v;
}

}  // namespace zr::framework::updater
