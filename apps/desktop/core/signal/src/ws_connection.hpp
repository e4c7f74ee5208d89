#pragma once
// One WebSocket client connection as the signal task sees it: send texts, start a close, and a
// channel of incoming events fed by the connection's own reader coroutine (a Beast read cannot
// be cancelled without closing the stream, so nobody races it). Beast stays out of this header.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "zr/base/result.hpp"

namespace zr::signal::detail {

struct WsUrl {
  bool tls = false;
  std::string host;  // without brackets for IPv6 literals
  std::string port;
  std::string target;  // path and query, at least "/"
  bool host_is_ip = false;
};

// "ws://host[:port][/path]" or "wss://…"; scheme and host are required.
Result<WsUrl, std::string> parse_ws_url(std::string_view url);

struct Incoming {
  enum class Kind { Text, Other, Close, Ended, Failed };
  Kind kind = Kind::Other;
  std::string text;   // Text: the message
  std::string error;  // Failed: the description
};

// The reader coroutine sends on the connection's strand, but the task's wait on several
// sources at once may cancel a pending receive from whichever thread completed another source,
// so the channel must be thread-safe.
using IncomingChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Incoming)>;

class WsConnection {
 public:
  virtual ~WsConnection() = default;
  // Sends one text message; the error is the client's description.
  virtual boost::asio::awaitable<Result<void, std::string>> send_text(std::string text) = 0;
  // Sends the close message in the background without waiting for the server's reply; the
  // stream is dropped after close_grace at the latest.
  virtual void start_close() = 0;
  virtual IncomingChannel& incoming() = 0;
};

struct OpenOptions {
  std::chrono::steady_clock::time_point deadline;
  std::size_t max_message_bytes = 0;
  std::chrono::milliseconds close_grace{1000};
  std::optional<std::string> ca_file;
};

inline constexpr std::string_view kTimeoutText = "tempo esgotado";

using OpenResult = Result<std::unique_ptr<WsConnection>, std::string>;

// Both must be called on a strand; the connection and its reader stay on it.
boost::asio::awaitable<OpenResult> open_plain(boost::asio::any_io_executor strand, WsUrl url, OpenOptions options);
boost::asio::awaitable<OpenResult> open_tls(boost::asio::any_io_executor strand, WsUrl url, OpenOptions options);

}  // namespace zr::signal::detail
