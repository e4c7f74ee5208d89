#pragma once
// Semantic versions (major.minor.patch, then "-pre.release" and "+build" when present), read
// strictly: numbers without leading zeros, identifiers of [0-9A-Za-z-] that are never empty.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, empty when none
  std::vector<std::string> build;  // build identifiers, empty when none

  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

// The order of releases: major, minor, patch numerically; a version with a pre-release part
// orders before the same version without one, pre-release identifiers compare numerically
// when both are numbers (numbers before words) and by bytes otherwise, a shorter list of equal
// identifiers first; then the build part by the same rules, none first.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);

// Exactly one version and nothing around it.
Result<SemVer> parse_semver(std::string_view text);
// A version as release documents give it: one or more leading "v" letters are dropped.
Result<SemVer> parse_release_version(std::string_view text);

}  // namespace zr::framework::updater
