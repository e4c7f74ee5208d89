#pragma once
// The session engine's shared state: which sessions exist (requests sent and waiting for the
// host, requests received and waiting for the local user, running sessions), the Wake-on-LAN
// repeat filter, and the small operations several flows share. One per process, shared.
//
// Lock order: pending_outgoing before active and before the bridge's slot map; active is
// released before any other map's lock is taken; pending_incoming is never held together with
// another map's lock; the signal status and the settings are read under their own short locks
// and never while waiting for a map.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/base/repeated_warnings.hpp"
#include "zr/base/result.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/session/host/capture_thread.hpp"
#include "zr/session/host/host_outbound_loop.hpp"
#include "zr/session/manager/async_lock.hpp"
#include "zr/session/manager/host_platform.hpp"
#include "zr/session/manager/session_record.hpp"
#include "zr/session/manager/session_records.hpp"
#include "zr/session/manager/verification_gate.hpp"
#include "zr/session/manager/window_host.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/settings/settings.hpp"
#include "zr/settings/shared_settings.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::session {

// The settings record the shell's settings commands write; the engine only copies values out.
using SharedSettings = settings::SharedSettings;

// The host session's limits and timings.
struct HostSessionOptions {
  std::chrono::milliseconds auth_timeout{120'000};  // from AuthRequired to authenticated
  unsigned max_wrong_passwords = 3;                 // the third wrong one ends the session
  RelayLimits relay;
  CaptureTiming capture;
  OutboundOptions outbound;
  // Handed a gauge of each session's capture channel once capture runs (diagnostics, tests).
  std::function<void(const std::string& session_id, CaptureChannelGauge gauge)> watch_capture_channel;
};

struct SessionManagerOptions {
  HostSessionOptions host;
  VerificationLimits verification;
  PasswordCheck password_check;  // unset: the Argon2id check of the stored hash
  // For the negotiation flows built on this manager.
  std::chrono::milliseconds incoming_expiry{60'000};
  std::chrono::milliseconds outgoing_timeout{90'000};
  // What peers (or the server in their name) can repeat without end is summarised over this.
  std::chrono::milliseconds warning_window = log::kRepeatWindow;
};

struct SessionManagerDeps {
  boost::asio::any_io_executor executor;  // the shared runtime
  std::shared_ptr<EventSink> events;
  std::shared_ptr<WindowHost> windows;
  crypto::Identity identity;
  signal::SignalClient signal;
  std::shared_ptr<bridge::BridgeState> bridge;
  std::filesystem::path data_dir;
  std::shared_ptr<SharedSettings> settings;
  HostPlatform host_platform;
};

using OutgoingMap = std::map<std::string, OutgoingRequest>;
using IncomingMap = std::map<std::string, IncomingRequest>;
using ActiveMap = std::map<std::string, ActiveSession>;

// Key → when its last magic packet went out (Wake-on-LAN repeat filter).
struct WakeHelpers {
  std::mutex mutex;
  std::map<std::string, std::chrono::steady_clock::time_point> last_sent;
};

inline constexpr std::string_view kRequestExpired = "pedido já expirou";
inline constexpr std::string_view kNoServerConnection = "sem conexão com o servidor";
inline constexpr std::string_view kUnknownSession = "sessão desconhecida";
inline constexpr std::string_view kRefusedByUser = "recusado pelo usuário";
inline constexpr std::string_view kSessionEndedText = "Sessão encerrada.";

class SessionManager : public std::enable_shared_from_this<SessionManager> {
 public:
  static std::shared_ptr<SessionManager> create(SessionManagerDeps deps, SessionManagerOptions options = {});
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // ---- Shared state, for the session flows.
  const boost::asio::any_io_executor& executor() const { return deps_.executor; }
  EventSink& events() const { return *deps_.events; }
  WindowHost& windows() const { return *deps_.windows; }
  const crypto::Identity& identity() const { return deps_.identity; }
  const signal::SignalClient& signal() const { return deps_.signal; }
  bridge::BridgeState& bridge() const { return *deps_.bridge; }
  const std::filesystem::path& data_dir() const { return deps_.data_dir; }
  SharedSettings& settings() const { return *deps_.settings; }
  const HostPlatform& host_platform() const { return deps_.host_platform; }
  const SessionManagerOptions& options() const { return options_; }
  VerificationGate& verification() { return verification_; }
  // For short blocking chores (joining a capture thread) off the network threads.
  boost::asio::thread_pool& blocking_pool() { return blocking_; }

  AsyncLocked<OutgoingMap>& pending_outgoing() { return pending_outgoing_; }
  AsyncLocked<IncomingMap>& pending_incoming() { return pending_incoming_; }
  AsyncLocked<ActiveMap>& active() { return active_; }
  WakeHelpers& wake_helpers() { return wake_helpers_; }
  // The warnings about what peers send: refused payloads, answers from the wrong device.
  log::RepeatedWarnings& peer_warnings() { return peer_warnings_; }

  // The token of a new session: cancelled with the manager's shut-down (at once when that has
  // already happened), or on its own.
  CancelToken session_token() const { return stopping_.child(); }
  // Cancelled when the manager shuts down; the engine's timers sleep against it.
  const CancelToken& stopping() const { return stopping_; }

  // Emits "session-state" with the record; emitting cannot fail the caller.
  void emit_session_state(const SessionRecord& record) const;

  // ---- Shared operations.
  // Ends a session by its ID: a running one is cancelled (with an "ended" event at once; one
  // already ending by itself is left to its own end sequence), a waiting outgoing request is
  // withdrawn (its page told, the bridge slot dropped, the host told). An unknown ID changes
  // nothing. Never fails.
  boost::asio::awaitable<void> finish_session(std::string session_id);

  // The relay address in the signal status, when it holds one.
  std::optional<std::string> current_relay() const;

  // Queue a negotiation answer for `to`, waiting for room; a closed queue drops it silently.
  boost::asio::awaitable<void> send_session_accept(std::string to, std::string session_id,
                                                   protocol::Permissions permissions, std::string relay);
  boost::asio::awaitable<void> send_session_reject(std::string to, std::string session_id, std::string reason);
  boost::asio::awaitable<void> send_session_end(std::string to, std::string session_id);

  // For the program's exit: every running session is cancelled (and runs its own ending),
  // sessions started later end at once, waiting requests in both directions are withdrawn
  // (their bridge slots dropped, approval channels closed) and the engine's timers wake.
  // Nothing is sent to any peer here. Idempotent.
  boost::asio::awaitable<void> shut_down();

  // ---- What the shell's commands call.
  // The local user's answer to a received request. Errors: kRequestExpired, kNoServerConnection
  // (the request then stays pending, so it can be accepted again once the server is back).
  boost::asio::awaitable<Status> respond_session(std::string session_id, bool accept,
                                                 protocol::Permissions permissions);
  // Every running session, state "active", in map order.
  boost::asio::awaitable<std::vector<SessionRecord>> list_sessions();
  // What a viewer window needs; kUnknownSession when no waiting or running session has the ID.
  boost::asio::awaitable<Result<SessionInfo>> session_info(std::string session_id);

  // Saved access passwords of other devices and their MAC addresses (stores of the data dir).
  std::optional<std::string> saved_access_password(std::string_view device_id) const;
  bool has_saved_password(std::string_view device_id) const;
  Status remember_access_password(std::string_view device_id, std::string_view password) const;
  Status forget_access_password(std::string_view device_id) const;
  void remember_device_mac(std::string_view device_id, std::string_view mac) const;

 private:
  SessionManager(SessionManagerDeps deps, SessionManagerOptions options);

  SessionManagerDeps deps_;
  SessionManagerOptions options_;
  AsyncLocked<OutgoingMap> pending_outgoing_;
  AsyncLocked<IncomingMap> pending_incoming_;
  AsyncLocked<ActiveMap> active_;
  WakeHelpers wake_helpers_;
  log::RepeatedWarnings peer_warnings_;
  VerificationGate verification_;
  CancelToken stopping_;
  boost::asio::thread_pool blocking_{2};
};

// {session_id, role, peer, no alias, "active", no message}.
SessionRecord active_session_record(const std::string& session_id, const ActiveSession& session);

}  // namespace zr::session
