#include "zr/session/negotiation/request_event.hpp"


#include <nlohmann/json.hpp>

#include "zr/crypto/identity.hpp"
#include "zr/protocol/signal/json_text.hpp"

namespace zr::session {

protocol::Permissions default_request_permissions(const settings::Settings& s) {
  protocol::Permissions p;
  p.view = true;
  p.control_input = s.perm_input;
  p.clipboard_text = s.perm_clipboard;
  p.clipboard_files = s.perm_files;
  p.audio = s.perm_audio;
  p.file_manager = false;
  p.restart = s.perm_restart;
  p.lock_local_input = s.perm_lock_input;
  p.privacy_mode = s.perm_privacy;
  p.system_info = true;
  p.record = s.perm_record;
  return p;
}

protocol::Permissions all_permissions() {
  protocol::Permissions p;
  p.view = p.control_input = p.clipboard_text = p.clipboard_files = p.audio = p.file_manager = p.restart =
      p.lock_local_input = p.privacy_mode = p.system_info = p.record = true;
  return p;
}

std::string session_request_event_json(const SessionRequestView& request) {
  // A JSON value keeps its members sorted by name, which is the order the page expects.
  nlohmann::json value = nlohmann::json::object();
  value["alias"] = request.alias ? nlohmann::json(*request.alias) : nlohmann::json(nullptr);
  value["from"] = request.from;
  value["from_formatted"] = crypto::format_device_id(request.from);
  value["password_available"] = request.password_available;
  value["permissions"] = protocol::permissions_to_value(request.permissions);
  value["session_id"] = request.session_id;
  std::string out;
  protocol::write_json_value(out, value);  // never throws on text that is not UTF-8
  return out;
}

std::string session_request_expired_json(std::string_view session_id) {
  nlohmann::json value = {{"session_id", std::string(session_id)}};
  std::string out;
  protocol::write_json_value(out, value);
  return out;
}

std::string wake_key(std::string_view mac) {
  std::string key(mac);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace zr::session
