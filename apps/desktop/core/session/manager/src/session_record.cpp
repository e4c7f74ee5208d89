#include "zr/session/manager/session_record.hpp"

#include <nlohmann/json.hpp>

namespace zr::session {

namespace {

using Ordered = nlohmann::ordered_json;

Ordered optional_text(const std::optional<std::string>& text) { return text ? Ordered(*text) : Ordered(nullptr); }

Ordered record_value(const SessionRecord& record) {
  Ordered out = Ordered::object();
  out["session_id"] = record.session_id;
  out["role"] = std::string(role_wire_text(record.role));
  out["peer"] = record.peer;
  out["peer_alias"] = optional_text(record.peer_alias);
  out["state"] = record.state;
  out["message"] = optional_text(record.message);
  return out;
}

// Texts come from peers and the network; a stray invalid byte must not throw here.
std::string compact(const Ordered& value) { return value.dump(-1, ' ', false, Ordered::error_handler_t::replace); }

}  // namespace

std::string session_record_write_json(const SessionRecord& record) { return compact(record_value(record)); }

std::string session_records_write_json(const std::vector<SessionRecord>& records) {
  Ordered out = Ordered::array();
  for (const auto& record : records) out.push_back(record_value(record));
  return compact(out);
}

std::string session_info_write_json(const SessionInfo& info) {
  Ordered out = Ordered::object();
  out["session_id"] = info.session_id;
  out["peer"] = info.peer;
  out["peer_alias"] = optional_text(info.peer_alias);
  out["bridge_port"] = info.bridge_port;
  out["bridge_token"] = info.bridge_token;
  out["has_saved_password"] = info.has_saved_password;
  return compact(out);
}

}  // namespace zr::session
