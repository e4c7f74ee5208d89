// One HTTP connection of the headless server: requests under a time limit, each answered by the
// routes, until the client closes, the time runs out, or the connection becomes a seam socket.
#include <sstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "server_tasks.hpp"

namespace zr::framework::headless {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Our pages send small GET requests; anything larger is not one of them.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;

std::string_view header(const http::request<http::string_body>& request, http::field field) {
  const auto value = request[field];
  return {value.data(), value.size()};
}

http::response<http::string_body> to_response(HttpAnswer answer, unsigned version, bool keep_alive) {
  http::response<http::string_body> response;
  response.version(version);
  response.result(answer.status);
  response.set(http::field::content_type, answer.content_type);
  for (const auto& [name, value] : answer.headers) response.insert(name, value);
  response.body() = std::move(answer.body);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  return response;
}

}  // namespace

asio::awaitable<void> run_http_connection(std::shared_ptr<ServerState> state, tcp::socket socket, ConnectionSlot slot) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  slot.set_closer([weak = std::weak_ptr<beast::tcp_stream>(stream), executor = stream->get_executor()] {
    asio::post(executor, [weak] {
      if (auto s = weak.lock()) {
        beast::error_code ignored;
        s->socket().close(ignored);
      }
    });
  });

  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    stream->expires_after(state->limits.request_timeout);
    auto [read_ec, read_size] = co_await http::async_read(*stream, buffer, parser, kTuple);
    (void)read_size;
    if (read_ec) break;  // closed, timed out, or not HTTP we take: nothing to answer

    const auto& request = parser.get();
    const HttpRequestParts parts{
        .method = {request.method_string().data(), request.method_string().size()},
        .target = {request.target().data(), request.target().size()},
        .host = header(request, http::field::host),
        .cookie = header(request, http::field::cookie),
        .origin = header(request, http::field::origin),
    };

    if (beast::websocket::is_upgrade(request)) {
      auto label = state->routes.accept_socket(parts);
      if (label) {
        stream->expires_never();
        std::ostringstream upgrade;
        upgrade << request;
        co_await run_page_socket(state, stream->release_socket(), upgrade.str(), std::move(*label), std::move(slot));
        co_return;
      }
      auto refusal = to_response(std::move(label.error()), request.version(), false);
      stream->expires_after(state->limits.request_timeout);
      co_await http::async_write(*stream, refusal, kTuple);
      break;
    }

    auto response = to_response(state->routes.answer(parts), request.version(), request.keep_alive());
    stream->expires_after(state->limits.request_timeout);
    auto [write_ec, written] = co_await http::async_write(*stream, response, kTuple);
    (void)written;
    if (write_ec || !response.keep_alive() || state->stopped()) break;
  }
  beast::error_code ignored;
  stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream->socket().close(ignored);
}

}  // namespace zr::framework::headless
