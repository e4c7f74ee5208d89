// The host's answers to a request this device sent, and the end of a session told by its peer.
#include "handlers.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/session/negotiation/request_event.hpp"

namespace zr::session {

namespace asio = boost::asio;

namespace negotiation_detail {

asio::awaitable<void> handle_session_accept(std::shared_ptr<SessionManager> manager, std::string from,
                                            protocol::payload::SessionAccept accept,
                                            const NegotiationOptions& options) {
  auto log = zr::log::get(zr::log::kSession);
  std::optional<OutgoingRequest> request;
  std::optional<CancelToken> token;
  {
    auto outgoing = co_await manager->pending_outgoing().lock();
    auto it = outgoing->find(accept.session_id);
    if (it != outgoing->end()) {
      request = std::move(it->second);
      outgoing->erase(it);
      if (request->peer == from) {
        // The session is running from here on, and counts as such before the waiting entry's
        // lock is let go: a viewer page that asks for its session (session_info holds that lock
        // while it looks in both maps) or an end asked meanwhile always finds it in one of them.
        token = manager->session_token();
        auto active = co_await manager->active().lock();
        active->insert_or_assign(accept.session_id,
                                 ActiveSession{request->peer, *token, Role::viewer, request->peer_alias});
      }
    }
  }
  if (!request) {
    log->info("aceite de {} para a sessão {}, que não espera resposta", log_safe(from), accept.session_id);
    co_return;
  }
  if (request->peer != from) {
    // Whoever removed the entry owns it: dropping it here withdraws the request, nothing starts.
    manager->peer_warnings().warn("aceite de quem não é o par",
                                  fmt::format("aceite da sessão {} veio de {}, não do par {}", accept.session_id,
                                              log_safe(from), request->peer));
    co_return;
  }
  if (options.start_viewer) {
    options.start_viewer(manager, std::move(accept.session_id), std::move(*request), accept.permissions,
                         std::move(accept.relay));
    co_return;
  }
  spawn_viewer_session(manager, ViewerSessionStart{std::move(accept.session_id), std::move(*request),
                                                   accept.permissions, std::move(accept.relay), options.viewer,
                                                   std::move(token)});
}

asio::awaitable<void> handle_session_reject(std::shared_ptr<SessionManager> manager, std::string from,
                                            protocol::payload::SessionReject reject) {
  auto log = zr::log::get(zr::log::kSession);
  auto outgoing = co_await manager->pending_outgoing().lock();
  auto it = outgoing->find(reject.session_id);
  if (it == outgoing->end()) {
    log->info("recusa de {} para a sessão {}, que não espera resposta", log_safe(from), reject.session_id);
    co_return;
  }
  if (it->second.peer != from) {
    // Only the device that was asked may refuse; anyone else's refusal leaves the request be.
    manager->peer_warnings().warn("recusa de quem não é o par",
                                  fmt::format("recusa da sessão {} veio de {}, não do par {}", reject.session_id,
                                              log_safe(from), it->second.peer));
    co_return;
  }
  OutgoingRequest request = std::move(it->second);
  outgoing->erase(it);
  if (request.page) {
    request.page->page_out.send(bridge::status_message("ended", std::string(kRefusedPrefix) + reject.reason));
    request.page.reset();
  }
  // Still under pending_outgoing: its order comes before the bridge's slot map.
  bridge::bridge_unregister(manager->bridge(), reject.session_id);
  manager->emit_session_state(SessionRecord{reject.session_id, Role::viewer, request.peer, request.peer_alias,
                                            "ended", std::move(reject.reason)});
}

namespace {

// The peer of the session named `session_id`, running or still waiting for the host, when
// there is such a session. Each map's lock is held only for its lookup.
asio::awaitable<std::optional<std::string>> session_peer(SessionManager& manager, const std::string& session_id) {
  {
    auto active = co_await manager.active().lock();
    if (auto it = active->find(session_id); it != active->end()) co_return it->second.peer;
  }
  auto outgoing = co_await manager.pending_outgoing().lock();
  if (auto it = outgoing->find(session_id); it != outgoing->end()) co_return it->second.peer;
  co_return std::nullopt;
}

}  // namespace

asio::awaitable<void> handle_session_end(std::shared_ptr<SessionManager> manager, std::string from,
                                         protocol::payload::SessionEnd end) {
  std::optional<std::string> peer = co_await session_peer(*manager, end.session_id);
  if (!peer) co_return;  // nothing to end (ours ended first, or it never existed)
  if (*peer != from) {
    manager->peer_warnings().warn("fim de sessão de quem não é o par",
                                  fmt::format("fim da sessão {} veio de {}, não do par {}", end.session_id,
                                              log_safe(from), *peer));
    co_return;
  }
  co_await manager->finish_session(std::move(end.session_id));
}

}  // namespace negotiation_detail

}  // namespace zr::session
