#include "zr/session/manager/host_session.hpp"

#include <algorithm>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "host_input.hpp"
#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/session/host/capture_channel.hpp"
#include "zr/session/host/capture_thread.hpp"
#include "zr/session/host/host_outbound_loop.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/signal/wake_on_lan.hpp"

namespace zr::session {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
namespace host = protocol::host;
namespace viewer = protocol::viewer;

std::uint8_t quality_preset(std::string_view setting) {
  if (setting == "best") return 85;
  if (setting == "fast") return 50;
  return 70;
}

std::uint8_t bounded_quality(std::uint8_t asked) { return std::clamp<std::uint8_t>(asked, 20, 95); }

namespace {

protocol::Permissions all_permissions() {
  protocol::Permissions p;
  p.view = p.control_input = p.clipboard_text = p.clipboard_files = p.audio = p.file_manager = p.restart =
      p.lock_local_input = p.privacy_mode = p.system_info = p.record = true;
  return p;
}

// What reaches the session task while it runs: each viewer message (or the read failure that
// ends the stream) and the user's answer on the approval channel, in one queue, so the task
// waits on one thing and no value is lost to a race.
struct ViewerEvent {
  std::optional<protocol::ViewerMsg> msg;
  std::string error;  // when there is no message
};
struct ApprovalEvent {
  std::optional<protocol::Permissions> permissions;  // none: the channel closed unsent
};
using SessionEvent = std::variant<ViewerEvent, ApprovalEvent>;
using EventChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, SessionEvent)>;
inline constexpr std::size_t kEventQueue = 4;

// Objects that must outlive the relay body because the end sequence uses them.
struct HostRuntime {
  std::unique_ptr<capture::InputInjector> injector;
  HeldInput held;
  std::unique_ptr<CaptureThread> capture;
  // Closed by the end sequence, not by the body's return: the viewer learns of the end from
  // the closed connection only once the session counts as ending.
  std::optional<RelayConnection> relay;
};

asio::awaitable<void> wait_forever() {
  asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The only reader of the relay: a read is never raced, so a frame is never cut in half. After
// the stream fails it stays put until the session body ends the race.
asio::awaitable<void> read_viewer(RelayReader& reader, crypto::ChannelKey& key, EventChannel& events) {
  for (;;) {
    auto received = co_await recv_viewer_msg(reader, key);
    ViewerEvent event;
    if (received) {
      event.msg = std::move(received).value();
    } else {
      event.error = received.error().describe();
    }
    const bool failed = !event.msg;
    SessionEvent queued = std::move(event);
    auto [ec] = co_await events.async_send(boost::system::error_code{}, std::move(queued),
                                           asio::as_tuple(asio::use_awaitable));
    if (ec || failed) break;
  }
  co_await wait_forever();
}

asio::awaitable<void> forward_approval(ApprovalReceiver& approval, EventChannel& events) {
  auto permissions = co_await approval.receive();
  SessionEvent queued = ApprovalEvent{std::move(permissions)};
  co_await events.async_send(boost::system::error_code{}, std::move(queued), asio::as_tuple(asio::use_awaitable));
  co_await wait_forever();
}

asio::awaitable<SessionEvent> next_event(EventChannel& events) {
  auto [ec, event] = co_await events.async_receive(asio::as_tuple(asio::use_awaitable));
  if (ec) co_return ViewerEvent{std::nullopt, ec.message()};
  co_return std::move(event);
}

// The result of the password step: the permissions granted, or why the session ends.
struct AuthOutcome {
  std::optional<protocol::Permissions> granted;
  std::string end_reason;
};

asio::awaitable<AuthOutcome> authenticate(SessionManager& manager, RelayWriter& writer, SharedSendKey& send_key,
                                          EventChannel& events, std::optional<std::string> stored_hash) {
  unsigned wrong = 0;
  const unsigned allowed = std::max(1u, manager.options().host.max_wrong_passwords);
  for (;;) {
    SessionEvent event = co_await next_event(events);
    if (auto* approval = std::get_if<ApprovalEvent>(&event)) {
      if (approval->permissions) co_return AuthOutcome{approval->permissions, {}};
      co_return AuthOutcome{std::nullopt, std::string(kRefused)};
    }
    auto& incoming = std::get<ViewerEvent>(event);
    if (!incoming.msg) co_return AuthOutcome{std::nullopt, incoming.error};
    if (std::holds_alternative<viewer::End>(*incoming.msg)) co_return AuthOutcome{std::nullopt, std::string(kViewerEnded)};
    auto* auth = std::get_if<viewer::Auth>(&*incoming.msg);
    if (!auth) continue;  // nothing else counts before the viewer is in

    bool ok = false;
    if (stored_hash) {
      std::string hash = *stored_hash;
      std::string password = std::move(auth->password);
      ok = co_await manager.verification().verify(std::move(hash), std::move(password));
    }
    protocol::HostMsg answer = host::AuthResult{ok};
    auto sent = co_await send_host_msg(writer, send_key, std::move(answer));
    if (!sent) co_return AuthOutcome{std::nullopt, sent.error().describe()};
    if (ok) co_return AuthOutcome{all_permissions(), {}};
    if (++wrong >= allowed) co_return AuthOutcome{std::nullopt, std::string(kWrongPasswordThrice)};
  }
}

asio::awaitable<void> stop_capture(CaptureThread* capture) {
  capture->stop_and_join();
  co_return;
}

asio::awaitable<void> run_outbound(OutboundParts parts, OutboundOptions options, CancelToken stop) {
  co_await (host_outbound_loop(std::move(parts), options) || stop.wait());
}

// From the relay being up to the end: the password step, Ready, capture, then the viewer's
// messages. The result is the error text that ends the session, or none for an orderly end.
asio::awaitable<std::optional<std::string>> serve_viewer(std::shared_ptr<SessionManager> manager,
                                                         const HostSessionStart& start, CancelToken token,
                                                         HostRuntime& runtime, RelayWriter& writer,
                                                         std::shared_ptr<SharedSendKey> send_key,
                                                         EventChannel& events,
                                                         VerificationGate::WaitingPlace waiting) {
  const auto& options = manager->options().host;
  const auto& platform = manager->host_platform();
  auto executor = co_await asio::this_coro::executor;

  protocol::Permissions permissions;
  if (const auto* accepted = std::get_if<host_start::Accepted>(&start.mode)) {
    permissions = accepted->permissions;
  } else {
    protocol::HostMsg required = host::AuthRequired{};
    if (auto sent = co_await send_host_msg(writer, *send_key, std::move(required)); !sent) {
      co_return sent.error().describe();
    }
    std::optional<std::string> stored_hash = settings::load_secrets(manager->data_dir()).unattended_hash;
    asio::steady_timer deadline(executor, options.auth_timeout);
    auto outcome = co_await (authenticate(*manager, writer, *send_key, events, std::move(stored_hash)) ||
                             deadline.async_wait(asio::use_awaitable));
    if (outcome.index() == 1) co_return std::string(kAuthTimedOut);
    AuthOutcome auth = std::get<0>(std::move(outcome));
    if (!auth.granted) co_return auth.end_reason;
    permissions = *auth.granted;
    waiting.reset();
  }

  manager->emit_session_state(SessionRecord{start.session_id, Role::host, crypto::device_id_from_key(start.peer_key),
                                            std::nullopt, "active", std::nullopt});

  std::vector<protocol::MonitorInfo> monitors;
  if (platform.capture) monitors = platform.capture->list_monitors();
  if (monitors.empty()) co_return std::string(kNoMonitor);
  auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
  if (chosen == monitors.end()) chosen = monitors.begin();
  const std::uint32_t active_monitor = chosen->id;

  const settings::Settings current = manager->settings().copy();
  std::optional<std::string> alias;
  if (!current.alias.empty()) alias = current.alias;
  std::optional<std::string> mac = platform.local_mac ? platform.local_mac() : signal::local_mac_address();
  protocol::HostMsg ready = host::Ready{monitors, active_monitor, permissions, std::move(alias), std::move(mac)};
  if (auto sent = co_await send_host_msg(writer, *send_key, std::move(ready)); !sent) {
    co_return sent.error().describe();
  }

  auto control = std::make_shared<CaptureControl>(active_monitor, quality_preset(current.quality));
  CaptureChannel channel = make_capture_channel(executor);
  if (options.watch_capture_channel) options.watch_capture_channel(start.session_id, channel.receiver.gauge());
  runtime.capture = std::make_unique<CaptureThread>(platform.capture, control, std::move(channel.sender),
                                                    options.capture);
  auto last_clipboard = std::make_shared<LastClipboardText>();
  // From here on the outbound loop is the only writer on the relay.
  OutboundParts parts{std::move(channel.receiver), std::move(writer), send_key, platform.clipboard, last_clipboard,
                      permissions.clipboard_text};
  asio::co_spawn(executor, run_outbound(std::move(parts), options.outbound, token.child()), asio::detached);

  HostInputContext input{permissions,
                         std::move(monitors),
                         control,
                         runtime.injector.get(),
                         platform.clipboard.get(),
                         last_clipboard.get(),
                         &runtime.held};
  for (;;) {
    SessionEvent event = co_await next_event(events);
    auto* incoming = std::get_if<ViewerEvent>(&event);
    if (!incoming) continue;  // an approval that came after the password: nothing left to do
    if (!incoming->msg) co_return incoming->error;
    if (handle_viewer_msg(*incoming->msg, input) == InputOutcome::end) co_return std::nullopt;
  }
}

asio::awaitable<std::optional<std::string>> host_relay_session(std::shared_ptr<SessionManager> manager,
                                                               HostSessionStart& start, CancelToken token,
                                                               HostRuntime& runtime) {
  const auto& options = manager->options().host;
  VerificationGate::WaitingPlace waiting;
  if (!std::holds_alternative<host_start::Accepted>(start.mode)) {
    // Sessions beyond the limit end as a refused one would.
    waiting = manager->verification().enter_waiting();
    if (!waiting) co_return std::string(kRefused);
  }

  auto connected = co_await connect_relay(start.relay, start.session_id, Role::host, options.relay);
  if (!connected) co_return connected.error().describe();
  RelayConnection& connection = runtime.relay.emplace(std::move(connected).value());
  auto keys = co_await run_handshake(connection.reader, connection.writer, manager->identity(), start.session_id,
                                     Role::host, start.peer_key, options.relay);
  if (!keys) co_return keys.error().describe();
  auto executor = co_await asio::this_coro::executor;
  SessionChannel channel = make_session_channel(executor, *keys);
  EventChannel events(executor, kEventQueue);

  if (auto* approval = std::get_if<host_start::AwaitApproval>(&start.mode)) {
    auto outcome = co_await (read_viewer(connection.reader, channel.recv, events) ||
                             forward_approval(approval->approval, events) ||
                             serve_viewer(manager, start, token, runtime, connection.writer, channel.send, events,
                                          std::move(waiting)));
    if (outcome.index() == 2) co_return std::get<2>(std::move(outcome));
    co_return std::string("sessão interrompida");
  }
  auto outcome = co_await (read_viewer(connection.reader, channel.recv, events) ||
                           serve_viewer(manager, start, token, runtime, connection.writer, channel.send, events,
                                        std::move(waiting)));
  if (outcome.index() == 1) co_return std::get<1>(std::move(outcome));
  co_return std::string("sessão interrompida");
}

asio::awaitable<void> run_host_session(std::shared_ptr<SessionManager> manager, HostSessionStart start) {
  CancelToken token = manager->session_token();
  {
    auto active = co_await manager->active().lock();
    active->insert_or_assign(start.session_id, ActiveSession{start.peer, token, Role::host});
  }
  manager->emit_session_state(SessionRecord{start.session_id, Role::host, start.peer, std::nullopt, "connecting",
                                            std::nullopt});

  HostRuntime runtime;
  if (manager->host_platform().open_injector) runtime.injector = manager->host_platform().open_injector();

  auto outcome = co_await (host_relay_session(manager, start, token, runtime) || token.wait());
  std::optional<std::string> error;
  if (outcome.index() == 0) error = std::get<0>(std::move(outcome));
  // The outcome is decided: from here on the session ends by itself, and a finish_session that
  // comes meanwhile (the viewer's session_end) leaves the ending, and its reason, to this task.
  // This also ends the outbound loop.
  token.cancel();
  runtime.relay.reset();

  // 1. Capture stops before anything else; the join waits at most one round, off the
  //    network threads.
  if (runtime.capture) {
    auto joining = asio::co_spawn(manager->blocking_pool(), stop_capture(runtime.capture.get()), asio::use_awaitable);
    co_await std::move(joining);
    runtime.capture.reset();
  }
  // 2.
  if (error) zr::log::get(zr::log::kSession)->warn("sessão host {}: {}", start.session_id, *error);
  // 3. Nothing the viewer pressed stays down.
  if (runtime.injector) {
    runtime.held.release_all(*runtime.injector);
    runtime.injector->release_modifiers();
  }
  // 4. The outbound loop ended with the token, cancelled above.
  // 5. Only our own entry: a newer session under the same ID keeps its own.
  {
    auto active = co_await manager->active().lock();
    if (auto it = active->find(start.session_id); it != active->end() && it->second.cancel.same_as(token)) {
      active->erase(it);
    }
  }
  {
    auto incoming = co_await manager->pending_incoming().lock();
    incoming->erase(start.session_id);
  }
  // 6.
  std::string peer = start.peer;
  std::string id = start.session_id;
  co_await manager->send_session_end(std::move(peer), std::move(id));
  // 7.
  manager->emit_session_state(SessionRecord{start.session_id, Role::host, start.peer, std::nullopt, "ended", error});
}

}  // namespace

void start_host_session(const std::shared_ptr<SessionManager>& manager, HostSessionStart start) {
  // A flow: the races inside the session (reader, approval, body; outbound loop against the
  // token) and every task it spawns share the flow's strand.
  spawn_flow(manager->executor(), run_host_session(manager, std::move(start)), asio::detached);
}

}  // namespace zr::session
