// One HTTP connection of the headless server: requests under a time limit, each answered by the
// routes, until the client closes, the time runs out, or the connection becomes a seam socket.
// Until a whole request has shown the run's token or cookie, the connection waits among the few
// that may do so, with a short time limit; a request the reader refuses gets 400, 413 or 431.
#include <sstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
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

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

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

// The status for a request the reader refused; 0 where nothing is to be answered: the client
// closed before a request began, went quiet, or the socket failed.
unsigned refusal_status(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::end_of_stream) return 0;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) return 400;
  return 0;
}

// Ends the connection after a refusal: the send side first, then what the client still sends
// is read and dropped for `linger`, so the answer reaches it instead of a reset.
asio::awaitable<void> close_after_refusal(beast::tcp_stream& stream, std::chrono::milliseconds linger) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(linger);
  char sink[4096];
  while (!ec) {
    auto [read_ec, n] = co_await stream.async_read_some(asio::buffer(sink), kTuple);
    (void)n;
    ec = read_ec;
  }
  stream.socket().close(ec);
}

}  // namespace

asio::awaitable<void> run_http_connection(std::shared_ptr<ServerState> state, tcp::socket socket, ConnectionSlot slot) {
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  const auto close = [weak = std::weak_ptr<beast::tcp_stream>(stream), executor = stream->get_executor()] {
    asio::post(executor, [weak] {
      if (auto s = weak.lock()) {
        beast::error_code ignored;
        s->socket().close(ignored);
      }
    });
  };
  slot.set_closer(close);
  WaitingRoom::Place waiting = state->waiting.enter(close);
  bool proven = false;  // a whole request has shown the token or cookie

  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(state->limits.max_header_bytes);
    parser.body_limit(state->limits.max_body_bytes);
    stream->expires_after(proven ? state->limits.request_timeout : state->limits.first_request_timeout);
    auto [read_ec, read_size] = co_await http::async_read(*stream, buffer, parser, kTuple);
    (void)read_size;
    if (read_ec) {
      if (const unsigned status = refusal_status(read_ec); status != 0 && !state->stopped()) {
        auto refusal = to_response(state->routes.unreadable(status), 11, false);
        stream->expires_after(state->limits.request_timeout);
        auto [write_ec, written] = co_await http::async_write(*stream, refusal, kTuple);
        (void)written;
        if (!write_ec) co_await close_after_refusal(*stream, state->limits.close_linger);
      }
      break;
    }

    const auto& request = parser.get();
    const HttpRequestParts parts{
        .method = {request.method_string().data(), request.method_string().size()},
        .target = {request.target().data(), request.target().size()},
        .host = header(request, http::field::host),
        .cookie = header(request, http::field::cookie),
        .origin = header(request, http::field::origin),
    };
    const bool authorised = state->routes.authorised(parts);
    if (authorised && !proven) {
      proven = true;
      waiting.leave();
    }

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

    // A stranger gets its answer and the connection ends: only our pages keep one open.
    auto response = to_response(state->routes.answer(parts), request.version(), request.keep_alive() && authorised);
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
