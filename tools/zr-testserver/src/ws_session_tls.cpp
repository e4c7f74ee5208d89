#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "ws_session.hpp"

namespace zr::testserver::detail {

void start_tls_session(Hub& hub, asio::ip::tcp::socket socket, void* tls_context) {
  auto& context = *static_cast<asio::ssl::context*>(tls_context);
  using Stream = beast::ssl_stream<beast::tcp_stream>;
  auto session = std::make_shared<WsSession<Stream>>(hub, std::move(socket), context);
  auto executor = session->next_layer().get_executor();
  asio::co_spawn(
      executor,
      [session]() -> asio::awaitable<void> {
        beast::get_lowest_layer(session->next_layer()).expires_after(std::chrono::seconds(10));
        auto outcome_ec = co_await session->next_layer().async_handshake(asio::ssl::stream_base::server, kTuple);
        auto& [ec] = outcome_ec;
        if (ec) co_return;  // a client that refuses our certificate ends here
        beast::get_lowest_layer(session->next_layer()).expires_never();
        co_await session->run();
      },
      asio::detached);
}

}  // namespace zr::testserver::detail
