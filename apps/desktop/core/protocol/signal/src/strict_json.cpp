#include "zr/protocol/signal/strict_json.hpp"

#include "zr/protocol/strict_json.hpp"

namespace zr::protocol {

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  auto refuse_repeats = [](std::size_t, const nlohmann::json& object,
                           const std::string& name) -> JsonRefusal {
    if (!object.contains(name)) return std::nullopt;
    return "duplicate key " +
           nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  auto value = read_json_value(text, kMaxJsonDepth, refuse_repeats);
  if (value) return std::move(*value);
  const JsonError& error = value.error();
  if (error.fault == JsonFault::ByteOrderMark) {
    return Failure<std::string>{"expected value (byte-order mark)"};
  }
  return Failure<std::string>{error.text};
}

}  // namespace zr::protocol
