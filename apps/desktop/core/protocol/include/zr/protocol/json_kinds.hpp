#pragma once
// How a JSON type error names the value it found, one form for every reader of JSON values:
//   null, boolean `true`, integer `5`, integer `-5`, floating point `1.5`, string "x",
//   sequence, map
// The string form is JSON-escaped. No positions: the text describes the value, not the input.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zr::protocol {

std::string describe_json_kind(const nlohmann::json& value);

// "invalid type: <kind>, expected <expected>", e.g. "invalid type: null, expected a boolean".
std::string invalid_type_error(const nlohmann::json& found, std::string_view expected);

}  // namespace zr::protocol
