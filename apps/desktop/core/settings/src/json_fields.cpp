#include "json_fields.hpp"

#include <charconv>
#include <limits>

#include "json_text.hpp"

namespace zr::settings::detail {
namespace {

// Shortest text that reads back as the same double, always showing it is a floating point.
std::string format_float(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = ec == std::errc{} ? std::string(buffer, end) : std::string("NaN");
  if (text.find_first_of(".enai") == std::string::npos) text += ".0";
  return text;
}

template <typename T>
Status read_unsigned(const JsonNode& node, T& out, std::string_view expected) {
  if (node.kind == JsonKind::Negative) return fail(invalid_value(node, expected));
  if (node.kind != JsonKind::Unsigned) return fail(invalid_type(node, expected));
  if (node.unsigned_value > std::numeric_limits<T>::max()) {
    return fail(invalid_value(node, expected));
  }
  out = static_cast<T>(node.unsigned_value);
  return {};
}

}  // namespace

std::string describe_found(const JsonNode& node) {
  switch (node.kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Boolean:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::Negative:
      return "integer `" + std::to_string(node.negative) + "`";
    case JsonKind::Unsigned:
      return "integer `" + std::to_string(node.unsigned_value) + "`";
    case JsonKind::Float:
      return "floating point `" + format_float(node.floating) + "`";
    case JsonKind::String:
      return "string " + quote_json_string(node.text);
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
  }
  return "null";
}

Error invalid_type(const JsonNode& found, std::string_view expected) {
  return Error{"invalid type: " + describe_found(found) + ", expected " + std::string(expected)};
}
Error invalid_value(const JsonNode& found, std::string_view expected) {
  return Error{"invalid value: " + describe_found(found) + ", expected " + std::string(expected)};
}
Error duplicate_field(std::string_view name) {
  return Error{"duplicate field `" + std::string(name) + "`"};
}
Error missing_field(std::string_view name) {
  return Error{"missing field `" + std::string(name) + "`"};
}
Error invalid_length(std::size_t length, std::string_view expected) {
  return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

Status read_text(const JsonNode& node, std::string& out) {
  if (node.kind != JsonKind::String) return fail(invalid_type(node, "a string"));
  out = node.text;
  return {};
}

Status read_optional_text(const JsonNode& node, std::optional<std::string>& out) {
  if (node.kind == JsonKind::Null) {
    out.reset();
    return {};
  }
  if (node.kind != JsonKind::String) return fail(invalid_type(node, "a string"));
  out = node.text;
  return {};
}

Status read_bool(const JsonNode& node, bool& out) {
  if (node.kind != JsonKind::Boolean) return fail(invalid_type(node, "a boolean"));
  out = node.boolean;
  return {};
}

Status read_u16(const JsonNode& node, std::uint16_t& out) { return read_unsigned(node, out, "u16"); }
Status read_u32(const JsonNode& node, std::uint32_t& out) { return read_unsigned(node, out, "u32"); }
Status read_u64(const JsonNode& node, std::uint64_t& out) { return read_unsigned(node, out, "u64"); }

}  // namespace zr::settings::detail
