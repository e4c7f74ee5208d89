// One accepted viewer session from "connecting" to its fixed ending.
#include <boost/asio/detached.hpp>

#include "viewer_relay.hpp"
#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/session/manager/session_manager.hpp"

namespace zr::session {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> run_viewer_session(std::shared_ptr<SessionManager> manager, ViewerSessionStart start) {
  OutgoingRequest& request = start.request;
  const std::string& session_id = start.session_id;
  PageEnds page;
  if (request.page) {
    page = std::move(*request.page);
    request.page.reset();
  } else {
    // Every request is made with its page ends; without them the page can never be reached,
    // but the session still runs and ends in order.
    log::get(log::kSession)->warn("sessão {}: pedido sem canais da página", session_id);
  }

  const bool registered = start.token.has_value();
  CancelToken token = registered ? *start.token : manager->session_token();
  if (!registered) {
    auto active = co_await manager->active().lock();
    active->insert_or_assign(session_id, ActiveSession{request.peer, token, Role::viewer, request.peer_alias});
  }
  page.page_out.send(bridge::status_message("connecting", kConnectingText));
  manager->emit_session_state(
      SessionRecord{session_id, Role::viewer, request.peer, request.peer_alias, "connecting", std::nullopt});

  viewer_detail::RelaySessionArgs args{request.saved_password,
                                       &manager->identity(),
                                       session_id,
                                       request.peer_key,
                                       start.relay,
                                       page.page_out,
                                       &page.page_in,
                                       manager->host_platform().clipboard,
                                       start.options,
                                       {}};
  // The main window lists the session as running once the host's picture can come.
  args.on_ready = [weak = std::weak_ptr<SessionManager>(manager), record = SessionRecord{
                       session_id, Role::viewer, request.peer, request.peer_alias, "active", std::nullopt}] {
    if (auto m = weak.lock()) m->emit_session_state(record);
  };
  viewer_detail::EndReason error = co_await viewer_detail::viewer_relay_session(std::move(args), token);

  if (error) log::get(log::kSession)->warn("sessão viewer {}: {}", session_id, *error);
  const std::string end_text = error ? "Sessão encerrada: " + *error : std::string(kSessionEndedText);
  page.page_out.send(bridge::status_message("ended", end_text));
  token.cancel();
  {
    // Only our own entry: finish_session may have taken it, or a newer session the ID.
    auto active = co_await manager->active().lock();
    if (auto it = active->find(session_id); it != active->end() && it->second.cancel.same_as(token)) {
      active->erase(it);
    }
  }
  bridge::bridge_unregister(manager->bridge(), session_id);
  std::string peer = request.peer;
  std::string id = session_id;
  co_await manager->send_session_end(std::move(peer), std::move(id));
  manager->emit_session_state(
      SessionRecord{session_id, Role::viewer, request.peer, request.peer_alias, "ended", error});
  // The page gets everything queued, then its connection closes; page-in goes last, so the
  // bridge does not end the connection before the last status is out.
  page.page_out.reset();
  page.page_in = bridge::PageInReceiver{};
}

}  // namespace

void spawn_viewer_session(const std::shared_ptr<SessionManager>& manager, ViewerSessionStart start) {
  spawn_flow(manager->executor(), run_viewer_session(manager, std::move(start)), asio::detached);
}

}  // namespace zr::session
