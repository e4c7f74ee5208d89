#pragma once
// A blocking WebSocket client (a timed-out read closes it) for the test server's own tests: send a text, read a text, each
// bounded by a time limit.
#include <chrono>
#include <optional>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace zr::testserver {

class WsTestClient {
 public:
  explicit WsTestClient(std::uint16_t port) : ws_(io_) {
    auto& tcp = boost::beast::get_lowest_layer(ws_);
    tcp.expires_after(std::chrono::seconds(5));
    tcp.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    ws_.handshake("127.0.0.1", "/v1/signal");
  }

  void send(const std::string& text) {
    boost::beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    ws_.text(true);
    ws_.write(boost::asio::buffer(text));
  }

  // The next text message, or none when the connection ends or nothing comes in time.
  std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    boost::beast::get_lowest_layer(ws_).expires_after(limit);
    // Only asynchronous operations honour the stream's time limit.
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws_.async_read(buffer, [&](boost::system::error_code e, std::size_t) { ec = e; });
    io_.restart();
    io_.run();
    if (ec) return std::nullopt;
    return boost::beast::buffers_to_string(buffer.data());
  }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
};

}  // namespace zr::testserver
