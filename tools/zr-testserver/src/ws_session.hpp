/*
 * Carries one WebSocket connection between its stream and the hub. `run` does the upgrade, adds
 * the session to the hub, hands over each text message and removes the session when reading ends.
 * Outgoing texts go through `send` into a queue that `write_loop` empties one at a time, because
 * the stream allows only one write in progress.
 */
#pragma once
// One WebSocket connection of the test signal server; the same code serves ws and wss.
#include <deque>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "hub.hpp"

namespace zr::testserver::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
inline constexpr std::size_t kMaxOutbox = 1024;

// Must be owned by a `shared_ptr` before `run`, `send` or `close` is called, since each takes a
// reference to itself from it.
template <typename Stream>
class WsSession : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
 public:
  template <typename... Args>
  WsSession(Hub& hub, Args&&... args) : hub_(hub), ws_(std::forward<Args>(args)...) {}

  Stream& next_layer() { return ws_.next_layer(); }

  // Accepts the upgrade, then reads until the connection ends.
  asio::awaitable<void> run() {
    // Keeps the session alive while the coroutine is suspended, and through `remove`, which still
    // reads it after the hub lets go.
    auto self = this->shared_from_this();
    auto outcome_accept_ec = co_await ws_.async_accept(kTuple);
    auto& [accept_ec] = outcome_accept_ec;
    // A failed upgrade never reaches the hub, so it is not counted in `accepted`.
    if (accept_ec) co_return;
    ws_.read_message_max(64 * 1024 * 1024);
    hub_.add(self);
    for (;;) {
      // A new buffer for each message, so a text never starts with the bytes of the last one.
      beast::flat_buffer buffer;
      auto outcome_ec = co_await ws_.async_read(buffer, kTuple);
      auto& [ec, n] = outcome_ec;
      if (ec) break;
      // Binary messages are read and ignored.
      if (ws_.got_text()) hub_.on_text(self, beast::buffers_to_string(buffer.data()));
    }
    hub_.remove(this);
  }

  void send(std::string text) override {
    // The text being written stays in the queue and counts: with 1024 held, the next one closes
    // the connection instead of growing the queue.
    if (outbox_.size() >= kMaxOutbox) return drop();
    outbox_.push_back(std::move(text));
    if (!writing_) asio::co_spawn(ws_.get_executor(), write_loop(this->shared_from_this()), asio::detached);
  }

  // Errors are ignored because the socket may already be closed. The pending read then fails, and
  // `run` does the removal from the hub.
  void drop() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::socket_base::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void close() override {
    asio::co_spawn(
        ws_.get_executor(),
        [self = this->shared_from_this()]() -> asio::awaitable<void> {
          co_await self->ws_.async_close(websocket::close_code::going_away, kTuple);
        },
        asio::detached);
  }

 private:
  static asio::awaitable<void> write_loop(std::shared_ptr<WsSession> self) {
    self->writing_ = true;
    while (!self->outbox_.empty()) {
      self->ws_.text(true);
      // The write refers to the front string's memory, so it is removed only afterwards; adding to
      // the back of a deque does not move it.
      auto outcome_ec = co_await self->ws_.async_write(asio::buffer(self->outbox_.front()), kTuple);
      auto& [ec, n] = outcome_ec;
      if (ec) break;
      self->outbox_.pop_front();
    }
    // After a failed write the remaining texts are discarded.
    self->outbox_.clear();
    self->writing_ = false;
  }

  Hub& hub_;
  websocket::stream<Stream> ws_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
};

void start_plain_session(Hub& hub, asio::ip::tcp::socket socket);
// `tls_context` is an asio::ssl::context, kept out of this header.
void start_tls_session(Hub& hub, asio::ip::tcp::socket socket, void* tls_context);

}  // namespace zr::testserver::detail
