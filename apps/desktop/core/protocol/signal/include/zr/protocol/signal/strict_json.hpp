#pragma once
// The strict reader for JSON text that comes from the signal server: exactly one value with only
// space, tab, line feed and carriage return around it, no byte-order mark, no raw NUL byte, no
// duplicate keys in any object, and at most 127 levels of nesting (the outermost value is
// level 1).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::protocol {

inline constexpr int kMaxJsonDepth = 127;

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text);

}  // namespace zr::protocol
