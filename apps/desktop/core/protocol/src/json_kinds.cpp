#include "zr/protocol/json_kinds.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "zr/protocol/json_string.hpp"

namespace zr::protocol {

std::string describe_json_kind(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + value.dump() + "`";
    case Type::string: {
      std::string out = "string ";
      write_json_string(out, value.get_ref<const std::string&>());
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
