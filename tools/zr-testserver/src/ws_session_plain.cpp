#include "ws_session.hpp"

namespace zr::testserver::detail {

void start_plain_session(Hub& hub, asio::ip::tcp::socket socket) {
  auto session = std::make_shared<WsSession<beast::tcp_stream>>(hub, std::move(socket));
  auto executor = session->next_layer().get_executor();
  asio::co_spawn(executor, [session]() { return session->run(); }, asio::detached);
}

}  // namespace zr::testserver::detail
