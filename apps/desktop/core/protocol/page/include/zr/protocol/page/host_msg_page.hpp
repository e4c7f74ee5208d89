#pragma once
// Host messages as the viewer page receives them: the externally tagged JSON form (a field-less
// variant is the string of its name, any other one object with one member named after the
// variant), every object's members sorted by key, written as compact JSON text.
#include <string>

#include <nlohmann/json.hpp>

#include "zr/protocol/host_msg.hpp"
#include "zr/protocol/monitor_info.hpp"

namespace zr::protocol {

// {"h":…,"id":…,"name":…,"primary":…,"w":…,"x":…,"y":…}
nlohmann::json monitor_info_to_value(const MonitorInfo& monitor);

// Never fails: every message has a JSON value.
nlohmann::json host_msg_to_value(const HostMsg& msg);

// Compact text of a JSON value as the page reads it: no white space, only the escapes JSON
// requires (control characters as \b \t \n \f \r or \u00xx), non-ASCII kept as UTF-8, the solidus
// unescaped. A text that is not valid UTF-8 gets U+FFFD for each bad sequence, so writing never
// fails and the page always gets valid JSON.
std::string page_json_text(const nlohmann::json& value);

// page_json_text(host_msg_to_value(msg)): one bridge text message.
std::string host_msg_page_text(const HostMsg& msg);

}  // namespace zr::protocol
