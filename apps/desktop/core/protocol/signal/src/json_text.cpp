#include "zr/protocol/signal/json_text.hpp"

namespace zr::protocol {

void write_json_value(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_json_string(out, key);
        out.push_back(':');
        write_json_value(out, member);
      }
      out.push_back('}');
      break;
    }
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write_json_value(out, element);
      }
      out.push_back(']');
      break;
    }
    case Type::string:
      write_json_string(out, value.get_ref<const std::string&>());
      break;
    case Type::binary:  // never produced by our readers; written as null rather than failing
    case Type::discarded:
    case Type::null:
      out.append("null");
      break;
    default:  // booleans and numbers: nlohmann's own compact form (shortest round-trip floats)
      out.append(value.dump());
  }
}

}  // namespace zr::protocol
