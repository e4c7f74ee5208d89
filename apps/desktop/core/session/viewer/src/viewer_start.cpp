// The viewer's request to a device, up to the host's answer, and the limit on that answer.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/base/base64.hpp"
#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/peer_key.hpp"
#include "zr/session/viewer/viewer_session.hpp"

namespace zr::session {

namespace asio = boost::asio;

std::string offline_message(std::string_view device_id) {
  return crypto::format_device_id(device_id) + " está offline";
}

namespace {

// The error side of the start's result: the text unchanged, no cause.
Failure<std::string> refuse(std::string text) { return {std::move(text)}; }

std::string window_title(const std::optional<std::string>& alias, std::string_view device_id) {
  // An alias the server reported is used as it is, even an empty one.
  return (alias ? *alias : crypto::format_device_id(device_id)) + " — Zavel Remote";
}

// Undoes the registration of a request whose window could not be built, so no slot or pending
// entry is left behind that nothing would ever end.
asio::awaitable<void> withdraw_request(SessionManager& manager, const std::string& session_id) {
  auto outgoing = co_await manager.pending_outgoing().lock();
  outgoing->erase(session_id);
  bridge::bridge_unregister(manager.bridge(), session_id);
}

// The no-answer limit: after `after`, a request still pending is ended (its page gets "ended" /
// kNoAnswerText, its bridge slot is dropped). The host is not told and no event is emitted.
asio::awaitable<void> outgoing_request_timeout(std::weak_ptr<SessionManager> weak, std::string session_id,
                                               std::chrono::milliseconds after) {
  // Only a weak reference while sleeping, so the engine can be released before the limit;
  // its shut-down wakes the sleep.
  std::optional<CancelToken> stopping;
  if (auto manager = weak.lock()) stopping = manager->stopping();
  if (!stopping || !co_await stopping->sleep_for(after)) co_return;
  auto manager = weak.lock();
  if (!manager) co_return;

  auto outgoing = co_await manager->pending_outgoing().lock();
  auto it = outgoing->find(session_id);
  if (it == outgoing->end()) co_return;  // answered, refused or ended meanwhile
  OutgoingRequest request = std::move(it->second);
  outgoing->erase(it);
  if (request.page) {
    request.page->page_out.send(bridge::status_message("ended", kNoAnswerText));
    request.page.reset();  // closes the session's ends of both page channels
  }
  // Still under the pending-outgoing lock, the order every path keeps.
  bridge::bridge_unregister(manager->bridge(), session_id);
  log::get(log::kSession)->info("sessão {}: sem resposta de {}", session_id, request.peer);
}

}  // namespace

asio::awaitable<Result<std::string, std::string>> start_viewer_session(std::shared_ptr<SessionManager> manager,
                                                                      std::string device_id) {
  auto found = co_await signal::signal_lookup(manager->signal(), device_id);
  if (!found) co_return refuse(found.error());
  const signal::LookupResult& lookup = *found;
  if (!lookup.online) co_return refuse(offline_message(device_id));
  if (!lookup.public_key) co_return refuse(std::string(kNoPeerKey));
  auto peer_key = parse_peer_public_key(*lookup.public_key);
  if (!peer_key) co_return refuse(peer_key.error().message);
  // The key decides who the peer is; the ID the server put beside it is not trusted.
  if (crypto::device_id_from_key(*peer_key) != device_id) co_return refuse(std::string(kKeyMismatch));

  std::string session_id = bridge::random_hex_token(16);
  const auto& executor = manager->executor();
  auto [out_sender, out_receiver] = bridge::make_channel<bridge::PageMessage>(executor);
  auto [in_sender, in_receiver] = bridge::make_channel<std::string>(executor);
  bridge::bridge_register(manager->bridge(), session_id,
                          bridge::BridgeSlot{std::move(out_receiver), std::move(in_sender)});
  // Waits in the channel until the page connects.
  out_sender.send(bridge::status_message("waiting", kWaitingText));

  std::optional<std::string> saved_password = manager->saved_access_password(device_id);
  {
    auto outgoing = co_await manager->pending_outgoing().lock();
    outgoing->insert_or_assign(
        session_id, OutgoingRequest{device_id, lookup.alias, std::move(saved_password), *peer_key,
                                    PageEnds{std::move(out_sender), std::move(in_receiver)}});
  }

  ViewerWindowSpec window;
  window.label = "session-" + session_id;
  window.title = window_title(lookup.alias, device_id);
  window.url = "index.html";
  if (auto opened = manager->windows().open_viewer_window(window); !opened) {
    co_await withdraw_request(*manager, session_id);
    co_return refuse(opened.error().message);
  }

  std::optional<std::string> requester_alias;
  if (std::string alias = manager->settings().copy().alias; !alias.empty()) requester_alias = std::move(alias);
  const auto& own_key = manager->identity().public_key();
  protocol::SignalPayload request = protocol::payload::SessionRequest{
      session_id, std::move(requester_alias), base64::encode(own_key), true};
  nlohmann::json payload = protocol::signal_payload_to_value(std::move(request));
  std::string to = device_id;
  co_await signal::signal_send(manager->signal(), std::move(to), std::move(payload));

  manager->emit_session_state(
      SessionRecord{session_id, Role::viewer, device_id, lookup.alias, "waiting", std::nullopt});

  spawn_flow(executor,
             outgoing_request_timeout(std::weak_ptr<SessionManager>(manager), session_id,
                                      manager->options().outgoing_timeout),
             asio::detached);
  co_return session_id;
}

}  // namespace zr::session
