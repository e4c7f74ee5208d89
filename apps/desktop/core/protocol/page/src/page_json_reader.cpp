#include "page_json_reader.hpp"

#include "zr/protocol/strict_json.hpp"

namespace zr::protocol::page_detail {
namespace {

// The page reader's words for a refused text: every fault of the text itself is "invalid JSON".
std::string describe(const JsonError& error) {
  switch (error.fault) {
    case JsonFault::TooDeep:
    case JsonFault::Refused:
      return error.text;
    default:
      return "invalid JSON: " + error.text;
  }
}

}  // namespace

Result<PageJson, std::string> read_page_json(std::string_view text) {
  PageJson out;
  auto rule = [&out](std::size_t level, const nlohmann::json& object,
                     const std::string& name) -> JsonRefusal {
    if (level == 1 && !object.empty()) return "expected exactly one member in the message object";
    if (level == 2 && object.contains(name)) out.repeated_field_keys.insert(name);
    return std::nullopt;
  };
  auto value = read_json_value(text, kMaxPageJsonDepth, rule);
  if (!value) return Failure<std::string>{describe(value.error())};
  out.value = std::move(*value);
  return out;
}

}  // namespace zr::protocol::page_detail
