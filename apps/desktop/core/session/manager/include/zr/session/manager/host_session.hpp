#pragma once
// The host side of one accepted session: registered as active, relay and handshake, the
// optional password step, Ready, capture and the outbound loop, the viewer's input within the
// granted permissions, and one fixed clean-up on every way out.
#include <memory>
#include <string>
#include <string_view>
#include <variant>


#include "zr/crypto/primitives.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/session/manager/session_records.hpp"

namespace zr::session {

class SessionManager;

namespace host_start {
// The local user accepted in the dialog with these permissions: no password step.
struct Accepted {
  protocol::Permissions permissions;
};
// Accepted at once through the unattended password while the dialog is shown: the right
// password or the user's answer on the approval channel lets the viewer in; a closed channel
// is a refusal.
struct AwaitApproval {
  ApprovalReceiver approval;
};
// Accepted at once through the unattended password while no dialog is shown (interactive
// access "never"): only the right password lets the viewer in.
struct PasswordOnly {};
}  // namespace host_start

using HostStartMode = std::variant<host_start::Accepted, host_start::AwaitApproval, host_start::PasswordOnly>;

struct HostSessionStart {
  std::string session_id;
  std::string peer;   // the requester's device ID as the signal server reported it
  std::string relay;  // "host:port"
  crypto::Key32 peer_key{};
  HostStartMode mode;
};

// Texts that end a host session (the message of its "ended" state).
inline constexpr std::string_view kAuthTimedOut = "tempo esgotado aguardando autenticação";
inline constexpr std::string_view kRefused = "recusado";
inline constexpr std::string_view kViewerEnded = "viewer encerrou";
inline constexpr std::string_view kWrongPasswordThrice = "senha incorreta 3 vezes";
inline constexpr std::string_view kNoMonitor = "nenhum monitor disponível para captura";

// Quality presets of the "quality" setting: "best" 85, "fast" 50, anything else 70.
std::uint8_t quality_preset(std::string_view setting);
// The maximum quality a viewer's Quality asks for, bounded to 20…95.
std::uint8_t bounded_quality(std::uint8_t asked);

// Starts the session task as a flow of its own on the manager's runtime and returns at once;
// the task ends after its clean-up.
void start_host_session(const std::shared_ptr<SessionManager>& manager, HostSessionStart start);

}  // namespace zr::session
