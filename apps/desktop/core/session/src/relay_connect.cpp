#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "relay_stream_impl.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

struct HostPort {
  std::string host;
  std::string port;
};

// "name:port", "1.2.3.4:port" or "[::1]:port"; the port is whatever follows the last colon.
std::optional<HostPort> split_address(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == address.size()) return std::nullopt;
  std::string_view host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return HostPort{std::string(host), std::string(address.substr(colon + 1))};
}

// Resolution and connect, tried address by address; the caller bounds it in time.
asio::awaitable<Result<tcp::socket>> open_socket(const HostPort& target) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(target.host, target.port, kNoThrow);
  if (resolve_ec) co_return fail(io_error(resolve_ec));
  tcp::socket socket(executor);
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, kNoThrow);
  if (connect_ec) co_return fail(io_error(connect_ec));
  co_return std::move(socket);
}

}  // namespace

std::string connect_timeout_message(std::string_view address) {
  return "tempo esgotado conectando ao relay " + std::string(address);
}

std::string relay_hello_line(std::string_view token, Role role) {
  std::string line = "ZR1 ";
  line.append(token);
  line.push_back(' ');
  line.append(role_wire_text(role));
  line.push_back('\n');
  return line;
}

tcp::socket& socket_of(RelayReader& reader) { return reader.impl().socket; }
tcp::socket& socket_of(RelayWriter& writer) { return writer.impl().socket; }

Result<RelayConnection> split_relay_socket(tcp::socket socket) {
  const int writer_fd = ::dup(socket.native_handle());
  if (writer_fd < 0) {
    return fail(io_error(boost::system::error_code(errno, boost::system::system_category())));
  }
  boost::system::error_code ec;
  tcp::socket writer_socket(socket.get_executor());
  writer_socket.assign(socket.local_endpoint(ec).protocol(), writer_fd, ec);
  if (ec) {
    ::close(writer_fd);
    return fail(io_error(ec));
  }
  return RelayConnection{
      RelayReader(std::make_unique<RelayReader::Impl>(RelayReader::Impl{std::move(socket)})),
      RelayWriter(std::make_unique<RelayWriter::Impl>(RelayWriter::Impl{std::move(writer_socket)}))};
}

asio::awaitable<Result<RelayConnection>> connect_relay(std::string address, std::string token, Role role,
                                                       RelayLimits limits) {
  auto target = split_address(address);
  if (!target) {
    co_return fail(io_error(asio::error::make_error_code(asio::error::invalid_argument)));
  }

  asio::steady_timer deadline(co_await asio::this_coro::executor, limits.connect);
  auto raced = co_await (open_socket(*target) || deadline.async_wait(kNoThrow));
  if (raced.index() == 1) co_return fail(connect_timeout_message(address));
  auto opened = std::get<0>(std::move(raced));
  if (!opened) co_return fail(opened.error());
  tcp::socket socket = std::move(opened).value();

  boost::system::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  if (ec) co_return fail(io_error(ec));  // the socket closes as it goes out of scope

  auto halves = split_relay_socket(std::move(socket));
  if (!halves) co_return fail(halves.error());

  const std::string line = relay_hello_line(token, role);
  auto [write_ec, written] = co_await asio::async_write(halves->writer.impl().socket, asio::buffer(line), kNoThrow);
  if (write_ec) co_return fail(io_error(write_ec));
  co_return std::move(halves).value();
}

}  // namespace zr::session
