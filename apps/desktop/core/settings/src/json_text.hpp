#pragma once
// Writing store records as JSON text. Records are built as ordered_json so members keep their
// declaration order; nlohmann's escaping is exactly the one the files use (\" \\ \b \t \n \f \r,
// other control characters as \u00xx in lowercase, everything else unchanged UTF-8).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::settings::detail {

// Two-blank indentation, no final line feed. Fails on a text that is not valid UTF-8.
Result<std::string> write_pretty(const nlohmann::ordered_json& value);
// No white space between tokens. Invalid UTF-8 is replaced by U+FFFD so it never fails.
std::string write_compact(const nlohmann::ordered_json& value);
// A JSON string literal of `text`, quotes included.
std::string quote_json_string(std::string_view text);

}  // namespace zr::settings::detail
