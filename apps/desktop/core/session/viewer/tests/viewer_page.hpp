/*
 * Connects, upgrades and exchanges whole WebSocket messages with synchronous calls alone, so no
 * thread has to run the io_context; connecting and sending throw on failure, while reading and
 * closing do not.
 */
#pragma once
// The viewer page for tests: a blocking WebSocket client on the bridge whose reads give up
// after kWait.
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace zr::session::test {

class Page {
 public:
  struct Got {
    boost::beast::error_code ec;
    bool text = false;
    std::string data;
    // Parses without exceptions: data that is not JSON gives a discarded value, so comparing it
    // with an expected status fails the test instead of throwing.
    nlohmann::json json() const { return nlohmann::json::parse(data, nullptr, false); }
  };

  Page(std::uint16_t port, std::chrono::seconds limit) : ws_(io_) {
    namespace asio = boost::asio;
    ws_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    timeval tv{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ws_.handshake("127.0.0.1", "/viewer");
  }

  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(boost::asio::buffer(text));
  }
  Got read() {
    Got got;
    boost::beast::flat_buffer buffer;
    // Reads one whole message, joining its fragments; a failure, the peer's close included, lands
    // in `ec`, so check that before trusting `data`.
    ws_.read(buffer, got.ec);
    got.text = ws_.got_text();
    got.data = boost::beast::buffers_to_string(buffer.data());
    return got;
  }
  // The bridge ended the connection with a close frame.
  bool closed_by_bridge() { return read().ec == boost::beast::websocket::error::closed; }
  void close() {
    boost::beast::error_code ec;
    // The error code overload keeps a connection that is already gone from throwing here.
    ws_.close(boost::beast::websocket::close_code::normal, ec);
  }

 private:
  // Declared before `ws_`, which is built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

}  // namespace zr::session::test
