#pragma once
// The Beast side of WsConnection, shared by the plain and the TLS opener (each in its own
// translation unit, so the two heavy instantiations build in parallel).
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "ws_connection.hpp"

namespace zr::signal::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Everything one connection owns. The reader coroutine and any background close hold it too,
// so the stream outlives the last operation on it.
template <typename NextLayer>
struct WsState {
  template <typename... Args>
  WsState(asio::any_io_executor strand, std::shared_ptr<void> keep_alive, Args&&... args)
      : keep(std::move(keep_alive)), ws(std::forward<Args>(args)...), channel(strand, 8) {}

  std::shared_ptr<void> keep;  // what the stream borrows (the TLS context)
  websocket::stream<NextLayer> ws;
  IncomingChannel channel;
  bool closing = false;
  bool (*is_clean_end)(const boost::system::error_code&) = nullptr;
};

inline std::string describe_open_error(const boost::system::error_code& ec) {
  if (ec == beast::error::timeout) return std::string(kTimeoutText);
  return ec.message();
}

template <typename NextLayer>
asio::awaitable<void> read_loop(std::shared_ptr<WsState<NextLayer>> s) {
  for (;;) {
    beast::flat_buffer buffer;
    auto outcome_ec = co_await s->ws.async_read(buffer, kTuple);
    auto& [ec, bytes] = outcome_ec;
    Incoming in;
    if (ec == websocket::error::closed) {
      in.kind = Incoming::Kind::Close;
    } else if (ec && (ec == asio::error::eof || (s->is_clean_end && s->is_clean_end(ec)))) {
      in.kind = Incoming::Kind::Ended;
    } else if (ec) {
      in.kind = Incoming::Kind::Failed;
      in.error = ec.message();
    } else if (s->ws.got_text()) {
      in.kind = Incoming::Kind::Text;
      in.text = beast::buffers_to_string(buffer.data());
    }
    auto outcome_send_ec = co_await s->channel.async_send(boost::system::error_code{}, std::move(in), kTuple);
    auto& [send_ec] = outcome_send_ec;
    if (ec || send_ec) co_return;
  }
}

template <typename NextLayer>
class BeastConnection final : public WsConnection {
 public:
  BeastConnection(std::shared_ptr<WsState<NextLayer>> state, const OpenOptions& options)
      : s_(std::move(state)), close_grace_(options.close_grace) {
    beast::get_lowest_layer(s_->ws).expires_never();
    s_->ws.read_message_max(options.max_message_bytes);
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = websocket::stream_base::none();
    timeouts.idle_timeout = websocket::stream_base::none();  // the task watches for silence
    timeouts.keep_alive_pings = false;
    s_->ws.set_option(timeouts);
    // Control frames are arrivals too; a full channel already holds arrivals, so a lost
    // notice costs nothing.
    auto* raw = s_.get();
    s_->ws.control_callback([raw](websocket::frame_type, beast::string_view) {
      raw->channel.try_send(boost::system::error_code{}, Incoming{});
    });
    asio::co_spawn(s_->ws.get_executor(), read_loop(s_), asio::detached);
  }

  ~BeastConnection() override {
    // The reader may wait in a send that this Asio version never completes once the task's
    // race has cancelled a receive of the channel, and close() completes waiting receives
    // only: cancelling first (while sends still count as blocked) lets every waiting send go.
    s_->channel.cancel();
    s_->channel.close();
    if (!s_->closing) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(s_->ws).socket().close(ignored);
    }
  }

  asio::awaitable<Result<void, std::string>> send_text(std::string text) override {
    s_->ws.text(true);
    auto outcome_ec = co_await s_->ws.async_write(asio::buffer(text), kTuple);
    auto& [ec, bytes] = outcome_ec;
    if (ec) co_return Failure<std::string>{ec.message()};
    co_return Result<void, std::string>{};
  }

  void start_close() override {
    if (s_->closing) return;
    s_->closing = true;
    beast::get_lowest_layer(s_->ws).expires_after(close_grace_);
    asio::co_spawn(
        s_->ws.get_executor(),
        [s = s_]() -> asio::awaitable<void> {
          co_await s->ws.async_close(websocket::close_code::normal, kTuple);
          boost::system::error_code ignored;
          beast::get_lowest_layer(s->ws).socket().close(ignored);
        },
        asio::detached);
  }

  IncomingChannel& incoming() override { return s_->channel; }

 private:
  std::shared_ptr<WsState<NextLayer>> s_;
  std::chrono::milliseconds close_grace_;
};

using Endpoints = asio::ip::tcp::resolver::results_type;

// Name resolution bounded by the opening deadline.
inline asio::awaitable<Result<Endpoints, std::string>> resolve(asio::any_io_executor strand, const WsUrl& url,
                                                               std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::ip::tcp::resolver resolver(strand);
  asio::steady_timer timer(strand, deadline);
  auto outcome = co_await (resolver.async_resolve(url.host, url.port, kTuple) || timer.async_wait(kTuple));
  if (outcome.index() == 1) co_return Failure<std::string>{std::string(kTimeoutText)};
  auto [ec, endpoints] = std::get<0>(std::move(outcome));
  if (ec) co_return Failure<std::string>{ec.message()};
  co_return endpoints;
}

inline std::string host_header(const WsUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  return (v6 ? "[" + url.host + "]" : url.host) + ":" + url.port;
}

}  // namespace zr::signal::detail
