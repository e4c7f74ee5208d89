#pragma once
// The pure pieces of request handling: the dialog's default permissions, the events the main
// window gets, and the Wake-on-LAN repeat filter's key.
#include <optional>
#include <string>
#include <string_view>

#include "zr/protocol/permissions.hpp"
#include "zr/settings/settings.hpp"

namespace zr::session {

inline constexpr const char* kSessionRequestEvent = "session-request";
inline constexpr const char* kSessionRequestExpiredEvent = "session-request-expired";

// Refusal reasons sent to a requester.
inline constexpr std::string_view kAccessDisabled = "acesso desativado neste computador";
inline constexpr std::string_view kHostWithoutRelay = "host sem relay";
inline constexpr std::string_view kNoAnswer = "sem resposta";
// Prefix of the viewer page's status when the host refused.
inline constexpr std::string_view kRefusedPrefix = "Recusado: ";

// What the dialog offers before the user changes anything: view and system information always,
// file manager never, the rest from the permission settings.
protocol::Permissions default_request_permissions(const settings::Settings& settings);

// Every flag set: what an acceptance through the unattended password grants.
protocol::Permissions all_permissions();

struct SessionRequestView {
  std::string session_id;
  std::string from;
  std::optional<std::string> alias;
  protocol::Permissions permissions;
  bool password_available = false;
};

// {"alias":…|null,"from":…,"from_formatted":"123 456 789","password_available":…,
//  "permissions":{…},"session_id":…} (members in byte order of their names, compact).
std::string session_request_event_json(const SessionRequestView& request);
// {"session_id":…}
std::string session_request_expired_json(std::string_view session_id);

// The repeat filter's key: ASCII a–z upper-cased, nothing else changed.
std::string wake_key(std::string_view mac);

}  // namespace zr::session
