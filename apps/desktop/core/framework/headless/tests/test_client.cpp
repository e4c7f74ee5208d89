#include "test_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace zr::framework::headless::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

}  // namespace

HttpReply http_request(std::uint16_t port, const std::string& target, const Headers& headers, const std::string& method) {
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code ec;
  socket.connect(loopback(port), ec);
  if (ec) return {};
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) request.set(name, value);
  request.prepare_payload();
  http::write(socket, request, ec);
  if (ec) return {};
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, ec);
  if (ec) return {};
  HttpReply reply;
  reply.status = response.result_int();
  for (const auto& field : response) reply.headers[std::string(field.name_string())] = std::string(field.value());
  reply.body = response.body();
  return reply;
}

RawReply raw_exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit) {
  asio::io_context io;
  tcp::socket socket(io);
  RawReply reply;
  beast::error_code ec;
  socket.connect(loopback(port), ec);
  if (ec) {
    reply.closed = true;
    return reply;
  }
  if (!bytes.empty()) asio::write(socket, asio::buffer(bytes), ec);
  std::string got;
  asio::async_read(socket, asio::dynamic_buffer(got), [&](beast::error_code read_ec, std::size_t) {
    reply.closed = read_ec == asio::error::eof || read_ec == asio::error::connection_reset;
  });
  io.run_for(limit);
  reply.bytes = got;
  return reply;
}

struct SeamClient::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  bool closed = false;
  bool timed_out = false;
};

SeamClient::SeamClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SeamClient::~SeamClient() = default;

std::unique_ptr<SeamClient> SeamClient::connect(std::uint16_t port, const std::string& target, const Headers& headers,
                                                unsigned* refused_status) {
  auto impl = std::make_unique<Impl>();
  beast::error_code ec;
  impl->ws.next_layer().connect(loopback(port), ec);
  if (ec) return nullptr;
  impl->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  websocket::response_type response;
  impl->ws.handshake(response, "127.0.0.1:" + std::to_string(port), target, ec);
  if (ec) {
    if (refused_status) *refused_status = response.result_int();
    return nullptr;
  }
  return std::make_unique<SeamClient>(std::move(impl));
}

void SeamClient::send(const std::string& text) {
  beast::error_code ec;
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text), ec);
}

std::optional<std::string> SeamClient::read(std::chrono::milliseconds limit) {
  if (impl_->closed || impl_->timed_out) return std::nullopt;
  beast::flat_buffer buffer;
  bool done = false;
  beast::error_code result;
  impl_->ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
    done = true;
    result = ec;
  });
  impl_->io.restart();
  impl_->io.run_for(limit);
  if (!done) {
    // Nothing came: the socket is of no further use.
    beast::error_code ignored;
    impl_->ws.next_layer().close(ignored);
    impl_->io.restart();
    impl_->io.run();
    impl_->timed_out = true;
    return std::nullopt;
  }
  if (result) {
    impl_->closed = true;
    return std::nullopt;
  }
  return beast::buffers_to_string(buffer.data());
}

bool SeamClient::closed() const { return impl_->closed; }
bool SeamClient::timed_out() const { return impl_->timed_out; }

}  // namespace zr::framework::headless::testing
