#include "zr/protocol/json_kinds.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace zr::protocol {
namespace {

// JSON string escaping; bytes from 0x80 up are kept (a parsed value holds valid UTF-8).
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string describe_json_kind(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + value.dump() + "`";
    case Type::string: {
      std::string out = "string ";
      append_quoted(out, value.get_ref<const std::string&>());
      return out;
    }
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::null:
    case Type::discarded:
    default: return "null";
  }
}

std::string invalid_type_error(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_kind(found) + ", expected " + std::string(expected);
}

}  // namespace zr::protocol
