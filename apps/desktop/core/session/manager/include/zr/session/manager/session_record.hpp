#pragma once
// SessionRecord: one session as the main window sees it ("session-state" events and the
// session list), and SessionInfo, what a viewer window asks for to reach the bridge.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zr/session/relay_role.hpp"

namespace zr::session {

// States in use: "waiting", "connecting", "active", "ended".
struct SessionRecord {
  std::string session_id;
  Role role = Role::host;
  std::string peer;
  std::optional<std::string> peer_alias;
  std::string state;
  std::optional<std::string> message;

  bool operator==(const SessionRecord&) const = default;
};

inline constexpr const char* kSessionStateEvent = "session-state";

// {"session_id":…,"role":"host"|"viewer","peer":…,"peer_alias":…|null,"state":…,"message":…|null}
// in exactly this member order; absent options are written as null.
std::string session_record_write_json(const SessionRecord& record);
// A JSON array of records in the given order.
std::string session_records_write_json(const std::vector<SessionRecord>& records);

struct SessionInfo {
  std::string session_id;
  std::string peer;
  std::optional<std::string> peer_alias;
  std::uint16_t bridge_port = 0;
  std::string bridge_token;
  bool has_saved_password = false;

  bool operator==(const SessionInfo&) const = default;
};

// The six members in field order; an absent alias is null.
std::string session_info_write_json(const SessionInfo& info);

}  // namespace zr::session
