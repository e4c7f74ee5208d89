#pragma once
// The viewer side of a session on this computer: the request to a device (lookup, key check,
// window, bridge slot, session_request, the no-answer limit) and, once the host has accepted,
// the session task (relay, handshake, the host's messages to the page, the page's input to the
// host, the clipboard within what the host granted, one fixed ending).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "zr/base/result.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/session/manager/session_records.hpp"
#include "zr/session/relay_connection.hpp"

namespace zr::session {

class SessionManager;

// Texts the viewer side shows or returns.
inline constexpr std::string_view kWaitingText = "Aguardando o outro lado aceitar…";
inline constexpr std::string_view kConnectingText = "Conectando ao relay…";
inline constexpr std::string_view kConnectedText = "Canal cifrado estabelecido.";
inline constexpr std::string_view kNoAnswerText = "Sem resposta do outro lado.";
inline constexpr std::string_view kNoPeerKey = "servidor não enviou a chave do par";
inline constexpr std::string_view kKeyMismatch = "a chave do par não corresponde ao ID";
// The page text that asks for the saved password to be sent.
inline constexpr std::string_view kAuthSavedMarker = "__auth_saved__";

// "{ID in groups of three} está offline".
std::string offline_message(std::string_view device_id);

// Looks `device_id` (normalised, nine digits) up, checks that the reported key derives to it,
// registers the session's page channels with the bridge, records the request as pending,
// opens the viewer window, sends session_request, announces "waiting" and starts the
// no-answer limit (the manager's outgoing_timeout). Returns the new session ID, or the error
// text; it never waits for the host's answer.
boost::asio::awaitable<Result<std::string, std::string>> start_viewer_session(std::shared_ptr<SessionManager> manager,
                                                                             std::string device_id);


// Timings of one running viewer session; tests give short ones.
struct ViewerSessionOptions {
  RelayLimits relay;                                  // connect 10 s, host's hello 30 s
  std::chrono::milliseconds clipboard_interval{700};  // local clipboard poll, once Ready allows it
  // How many of the host's messages may wait for the page at once; past it the session stops
  // reading the relay until the page catches up, so the host's flow control sees a slow page.
  std::size_t page_queue = 256;
};

// What the handling of a session_accept hands over.
struct ViewerSessionStart {
  std::string session_id;
  // The entry removed from the pending-outgoing map; its page ends must still be present.
  OutgoingRequest request;
  // As the accept carried them; the session itself follows the permissions of the host's Ready.
  protocol::Permissions permissions;
  std::string relay;  // "host:port" from the accept
  ViewerSessionOptions options;
  // The session's token when the caller has already registered it as active (as the accept
  // does, in the same step that takes the request out of the pending map); none: the task
  // makes and registers its own.
  std::optional<CancelToken> token = std::nullopt;
};

// Starts the session task as a flow of its own on the manager's runtime and returns at once.
// The task registers the session as active (unless its start carries the token it was
// registered under), "connecting", runs the relay session until it
// ends or the session is cancelled (finish_session), then page "ended", active entry removed,
// bridge slot dropped, session_end to the host and "session-state" "ended".
void spawn_viewer_session(const std::shared_ptr<SessionManager>& manager, ViewerSessionStart start);

}  // namespace zr::session
