// A received session request (this device is the host) and the expiry of one the local user
// has not answered.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "handlers.hpp"
#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/session/manager/host_session.hpp"
#include "zr/session/negotiation/request_event.hpp"
#include "zr/session/peer_key.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::session {

namespace asio = boost::asio;

// Only the exact text "never" keeps requests from the dialog; every other value shows them.
inline constexpr std::string_view kNeverInteractive = "never";

namespace negotiation_detail {

asio::awaitable<void> handle_session_request(std::shared_ptr<SessionManager> manager, std::string from,
                                             protocol::payload::SessionRequest request) {
  auto log = zr::log::get(zr::log::kSession);
  // A key that does not read is dropped without an answer.
  auto key = parse_peer_public_key(request.public_key);
  if (!key) co_return;
  // The requester must own the ID the server reported for it.
  if (crypto::device_id_from_key(*key) != from) {
    manager->peer_warnings().warn("pedido com chave que não bate com o ID",
                                  fmt::format("pedido com chave que não bate com o ID {}", log_safe(from)));
    co_return;
  }
  // The settings are copied under their short lock; secrets.json is read afterwards, and
  // only when unattended access is on.
  const settings::Settings current = manager->settings().copy();
  const bool never = current.interactive_access == kNeverInteractive;
  const protocol::Permissions defaults = default_request_permissions(current);
  const bool password_available =
      current.unattended_enabled && settings::load_secrets(manager->data_dir()).unattended_hash.has_value();

  // Nobody may come in: refused.
  if (never && !password_available) {
    co_await manager->send_session_reject(from, request.session_id, std::string(kAccessDisabled));
    co_return;
  }

  // Accepted at once: the host session asks the viewer for the password.
  std::optional<ApprovalSender> approval;
  if (request.use_password && password_available) {
    std::optional<std::string> relay = manager->current_relay();
    if (!relay) {
      co_await manager->send_session_reject(from, request.session_id, std::string(kHostWithoutRelay));
      co_return;
    }
    co_await manager->send_session_accept(from, request.session_id, all_permissions(), *relay);
    HostStartMode mode = host_start::PasswordOnly{};
    if (!never) {
      // The dialog is shown too; the user's answer reaches the running session here.
      ApprovalChannel channel = make_approval_channel(manager->executor());
      approval = std::move(channel.sender);
      mode = host_start::AwaitApproval{std::move(channel.receiver)};
    }
    start_host_session(manager, HostSessionStart{request.session_id, from, *relay, *key, std::move(mode)});
  }
  // With "never" no dialog can answer: nothing is stored or shown (a request without the
  // password gets no answer at all).
  if (never) co_return;

  // The request waits for the local user (an older one under the same ID is dropped).
  {
    auto incoming = co_await manager->pending_incoming().lock();
    incoming->insert_or_assign(request.session_id,
                               IncomingRequest{std::move(approval), from, request.requester_alias, *key});
  }
  // Shown in the main window, which comes to the front.
  manager->events().emit(kSessionRequestEvent,
                         session_request_event_json(SessionRequestView{request.session_id, from,
                                                                       request.requester_alias, defaults,
                                                                       password_available}));
  manager->windows().present_main_window();
  spawn_flow(manager->executor(),
             incoming_request_expiry(std::weak_ptr<SessionManager>(manager), std::move(request.session_id)),
             asio::detached);
}

}  // namespace negotiation_detail

asio::awaitable<void> incoming_request_expiry(std::weak_ptr<SessionManager> weak, std::string session_id) {
  std::chrono::milliseconds after{};
  std::optional<CancelToken> stopping;
  {
    auto manager = weak.lock();
    if (!manager) co_return;
    after = manager->options().incoming_expiry;
    stopping = manager->stopping();
  }
  // The engine may shut down meanwhile; a sleeping expiry must not keep it alive, and the
  // shut-down wakes it.
  if (!co_await stopping->sleep_for(after)) co_return;
  auto manager = weak.lock();
  if (!manager) co_return;

  // Held from the removal to the end, so the refusal and the event go out before the user can
  // see the request answered any other way.
  auto incoming = co_await manager->pending_incoming().lock();
  auto it = incoming->find(session_id);
  if (it == incoming->end()) co_return;  // answered, or replaced and consumed
  IncomingRequest request = std::move(it->second);
  incoming->erase(it);
  if (!request.approval) {
    co_await manager->send_session_reject(request.from, session_id, std::string(kNoAnswer));
  }
  manager->events().emit(kSessionRequestExpiredEvent, session_request_expired_json(session_id));
  // Dropping the approval's sending end here closes it: a session still waiting for the
  // password ends as refused.
  request.approval.reset();
}

}  // namespace zr::session
