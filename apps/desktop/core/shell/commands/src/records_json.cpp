#include "zr/shell/commands/records_json.hpp"

#include "zr/protocol/signal/json_text.hpp"

namespace zr::shell {
namespace {

void optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    protocol::write_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::string lookup_result_json(const protocol::server::LookupResult& result) {
  std::string out = "{\"device_id\":";
  protocol::write_json_string(out, result.device_id);
  out += result.online ? ",\"online\":true,\"alias\":" : ",\"online\":false,\"alias\":";
  optional_text(out, result.alias);
  out += ",\"public_key\":";
  optional_text(out, result.public_key);
  out += '}';
  return out;
}

}  // namespace zr::shell
