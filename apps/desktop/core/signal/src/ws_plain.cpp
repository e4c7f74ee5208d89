// Plain WebSocket over TCP, for "ws" URLs.
#include "ws_stream_impl.hpp"

namespace zr::signal::detail {

asio::awaitable<OpenResult> open_plain(asio::any_io_executor strand, WsUrl url, OpenOptions options) {
  auto endpoints = co_await resolve(strand, url, options.deadline);
  if (!endpoints) co_return Failure<std::string>{endpoints.error()};

  auto state = std::make_shared<WsState<beast::tcp_stream>>(strand, nullptr, strand);
  auto& tcp = beast::get_lowest_layer(state->ws);
  tcp.expires_at(options.deadline);
  auto outcome_connect_ec = co_await tcp.async_connect(*endpoints, kTuple);
  auto& [connect_ec, endpoint] = outcome_connect_ec;
  if (connect_ec) co_return Failure<std::string>{describe_open_error(connect_ec)};
  auto outcome_handshake_ec = co_await state->ws.async_handshake(host_header(url), url.target, kTuple);
  auto& [handshake_ec] = outcome_handshake_ec;
  if (handshake_ec) co_return Failure<std::string>{describe_open_error(handshake_ec)};
  co_return std::unique_ptr<WsConnection>(new BeastConnection<beast::tcp_stream>(std::move(state), options));
}

}  // namespace zr::signal::detail
