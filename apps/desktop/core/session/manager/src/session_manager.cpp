#include "zr/session/manager/session_manager.hpp"

#include <boost/asio/use_awaitable.hpp>

#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/session/manager/host_session.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/recents.hpp"

namespace zr::session {

namespace asio = boost::asio;

ApprovalChannel make_approval_channel(const asio::any_io_executor& executor) {
  auto [sender, receiver] = bridge::make_channel<protocol::Permissions>(executor);
  return {ApprovalSender(std::move(sender)), ApprovalReceiver(std::move(receiver))};
}

SessionRecord active_session_record(const std::string& session_id, const ActiveSession& session) {
  return SessionRecord{session_id, session.role, session.peer, std::nullopt, "active", std::nullopt};
}

SessionManager::SessionManager(SessionManagerDeps deps, SessionManagerOptions options)
    : deps_(std::move(deps)),
      options_(std::move(options)),
      pending_outgoing_(deps_.executor),
      pending_incoming_(deps_.executor),
      active_(deps_.executor),
      peer_warnings_(deps_.executor, log::get(log::kSession), options_.warning_window),
      verification_(deps_.executor, options_.verification, options_.password_check),
      stopping_(CancelToken::create(deps_.executor)) {}

SessionManager::~SessionManager() { blocking_.join(); }

std::shared_ptr<SessionManager> SessionManager::create(SessionManagerDeps deps, SessionManagerOptions options) {
  return std::shared_ptr<SessionManager>(new SessionManager(std::move(deps), std::move(options)));
}

void SessionManager::emit_session_state(const SessionRecord& record) const {
  deps_.events->emit(kSessionStateEvent, session_record_write_json(record));
}

std::optional<std::string> SessionManager::current_relay() const { return signal::signal_status(deps_.signal).relay; }

namespace {

asio::awaitable<void> queue_payload(signal::SignalClient client, std::string to, protocol::SignalPayload payload) {
  nlohmann::json value = protocol::signal_payload_to_value(std::move(payload));
  co_await signal::signal_send(std::move(client), std::move(to), std::move(value));
}

}  // namespace

asio::awaitable<void> SessionManager::send_session_accept(std::string to, std::string session_id,
                                                          protocol::Permissions permissions, std::string relay) {
  protocol::SignalPayload payload =
      protocol::payload::SessionAccept{std::move(session_id), permissions, std::move(relay)};
  co_await queue_payload(deps_.signal, std::move(to), std::move(payload));
}

asio::awaitable<void> SessionManager::send_session_reject(std::string to, std::string session_id,
                                                          std::string reason) {
  protocol::SignalPayload payload = protocol::payload::SessionReject{std::move(session_id), std::move(reason)};
  co_await queue_payload(deps_.signal, std::move(to), std::move(payload));
}

asio::awaitable<void> SessionManager::send_session_end(std::string to, std::string session_id) {
  protocol::SignalPayload payload = protocol::payload::SessionEnd{std::move(session_id)};
  co_await queue_payload(deps_.signal, std::move(to), std::move(payload));
}

asio::awaitable<void> SessionManager::finish_session(std::string session_id) {
  {
    auto active = co_await active_.lock();
    // A session whose token is already cancelled is ending by itself: its own end sequence
    // removes the entry and announces the end with its reason, which a second, reason-less
    // "ended" must not overtake (the peer's session_end often arrives meanwhile).
    if (auto it = active->find(session_id); it != active->end() && !it->second.cancel.cancelled()) {
      ActiveSession session = std::move(it->second);
      active->erase(it);
      session.cancel.cancel();
      // Emitted under the lock, so a listing that runs after the event no longer shows it.
      emit_session_state(SessionRecord{session_id, session.role, session.peer, std::nullopt, "ended", std::nullopt});
    }
  }
  auto outgoing = co_await pending_outgoing_.lock();
  auto it = outgoing->find(session_id);
  if (it == outgoing->end()) co_return;
  OutgoingRequest request = std::move(it->second);
  outgoing->erase(it);
  if (request.page) {
    request.page->page_out.send(bridge::status_message("ended", kSessionEndedText));
    request.page.reset();
  }
  bridge::bridge_unregister(*deps_.bridge, session_id);
  std::string peer = request.peer;
  co_await send_session_end(std::move(peer), std::move(session_id));
}

asio::awaitable<void> SessionManager::shut_down() {
  stopping_.cancel();
  {
    // Every session token is a child of stopping_; an entry is cancelled here all the same, so
    // no running session is missed whatever made its token. Each task removes its own entry.
    auto active = co_await active_.lock();
    for (const auto& [id, session] : *active) session.cancel.cancel();
  }
  OutgoingMap withdrawn_outgoing;
  {
    auto outgoing = co_await pending_outgoing_.lock();
    withdrawn_outgoing.swap(*outgoing);
    for (const auto& [id, request] : withdrawn_outgoing) bridge::bridge_unregister(*deps_.bridge, id);
  }
  IncomingMap withdrawn_incoming;
  {
    auto incoming = co_await pending_incoming_.lock();
    withdrawn_incoming.swap(*incoming);
  }
  // Both go out of scope here, with no lock held: page channels and approvals close.
}

asio::awaitable<Status> SessionManager::respond_session(std::string session_id, bool accept,
                                                        protocol::Permissions permissions) {
  // The relay is read before the request is touched, so an accept that cannot go on leaves the
  // request pending instead of losing it. The status lock is never taken inside a map's lock.
  const std::optional<std::string> relay = current_relay();
  std::optional<IncomingRequest> request;
  {
    auto incoming = co_await pending_incoming_.lock();
    auto it = incoming->find(session_id);
    if (it == incoming->end()) co_return fail(std::string(kRequestExpired));
    const bool has_approval = it->second.approval && it->second.approval->valid();
    if (accept && !has_approval && !relay) co_return fail(std::string(kNoServerConnection));
    request = std::move(it->second);
    incoming->erase(it);
  }
  const bool has_approval = request->approval && request->approval->valid();
  std::string from = request->from;

  if (accept && has_approval) {
    // The session already runs and waits; nobody listening any more is not an error.
    request->approval->send(permissions);
    co_return Status{};
  }
  if (accept) {
    std::string relay_address = *relay;
    std::string id = session_id;
    co_await send_session_accept(from, std::move(id), permissions, relay_address);
    start_host_session(shared_from_this(),
                       HostSessionStart{std::move(session_id), std::move(from), std::move(relay_address),
                                        request->peer_key, host_start::Accepted{permissions}});
    co_return Status{};
  }
  if (has_approval) {
    std::string id = session_id;
    co_await finish_session(std::move(id));
    request->approval.reset();  // closes the channel unsent: the session reads a refusal
  }
  co_await send_session_reject(std::move(from), std::move(session_id), std::string(kRefusedByUser));
  co_return Status{};
}

asio::awaitable<std::vector<SessionRecord>> SessionManager::list_sessions() {
  std::vector<SessionRecord> records;
  auto active = co_await active_.lock();
  for (const auto& [id, session] : *active) records.push_back(active_session_record(id, session));
  co_return records;
}

asio::awaitable<Result<SessionInfo>> SessionManager::session_info(std::string session_id) {
  SessionInfo info;
  info.session_id = session_id;
  bool found = false;
  {
    auto outgoing = co_await pending_outgoing_.lock();
    if (auto it = outgoing->find(session_id); it != outgoing->end()) {
      info.peer = it->second.peer;
      info.peer_alias = it->second.peer_alias;
      found = true;
    } else {
      // Order: pending_outgoing, then active; the active lock is released first.
      auto active = co_await active_.lock();
      if (auto a = active->find(session_id); a != active->end()) {
        info.peer = a->second.peer;
        info.peer_alias = a->second.peer_alias;
        found = true;
      }
    }
  }
  if (!found) co_return fail(std::string(kUnknownSession));
  info.bridge_port = deps_.bridge->port();
  info.bridge_token = deps_.bridge->token();
  info.has_saved_password = has_saved_password(info.peer);
  co_return info;
}

std::optional<std::string> SessionManager::saved_access_password(std::string_view device_id) const {
  return settings::saved_access_password(deps_.data_dir, deps_.identity, device_id);
}
bool SessionManager::has_saved_password(std::string_view device_id) const {
  return settings::has_saved_password(deps_.data_dir, device_id);
}
Status SessionManager::remember_access_password(std::string_view device_id, std::string_view password) const {
  return settings::remember_access_password(deps_.data_dir, deps_.identity, device_id, password);
}
Status SessionManager::forget_access_password(std::string_view device_id) const {
  return settings::forget_access_password(deps_.data_dir, device_id);
}
void SessionManager::remember_device_mac(std::string_view device_id, std::string_view mac) const {
  settings::remember_device_mac(deps_.data_dir, device_id, mac, *deps_.events);
}

}  // namespace zr::session
