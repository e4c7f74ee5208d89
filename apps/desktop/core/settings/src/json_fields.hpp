#pragma once
// Typed reading of tree values with the project's one form of JSON error texts:
//   invalid type: <found>, expected <expected>
//   invalid value: <found>, expected <expected>
//   duplicate field `<name>`, missing field `<name>`, invalid length N, expected <what>
// where <found> names the kind of value: null, boolean `true`, integer `5`, floating point
// `1.5`, string "x", sequence, map. No text carries a position.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json_tree.hpp"
#include "zr/base/result.hpp"

namespace zr::settings::detail {

std::string describe_found(const JsonNode& node);

Error invalid_type(const JsonNode& found, std::string_view expected);
Error invalid_value(const JsonNode& found, std::string_view expected);
Error duplicate_field(std::string_view name);
Error missing_field(std::string_view name);
Error invalid_length(std::size_t length, std::string_view expected);

Status read_text(const JsonNode& node, std::string& out);
Status read_optional_text(const JsonNode& node, std::optional<std::string>& out);
Status read_bool(const JsonNode& node, bool& out);
Status read_u16(const JsonNode& node, std::uint16_t& out);
Status read_u32(const JsonNode& node, std::uint32_t& out);
Status read_u64(const JsonNode& node, std::uint64_t& out);

}  // namespace zr::settings::detail
