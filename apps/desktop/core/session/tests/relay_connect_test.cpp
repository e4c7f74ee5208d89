#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <gtest/gtest.h>

#include "relay_test_support.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session {
namespace {

using namespace test;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

TEST(RelayHelloLine, ExactBytesPerRole) {
  EXPECT_EQ(relay_hello_line(kToken, Role::host), "ZR1 0123456789abcdef0123456789abcdef host\n");
  EXPECT_EQ(relay_hello_line(kToken, Role::host).size(), 42u);
  EXPECT_EQ(relay_hello_line(kToken, Role::viewer), "ZR1 0123456789abcdef0123456789abcdef viewer\n");
  EXPECT_EQ(relay_hello_line(kToken, Role::viewer).size(), 44u);
}

// A relay that accepts and reads but never forwards anything.
TEST(ConnectRelay, SilentRelayStillConnectsAndGetsTheHelloLine) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::string address = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  std::string received;
  auto relay = [&]() -> asio::awaitable<bool> {
    auto socket = co_await acceptor.async_accept(asio::use_awaitable);
    co_await asio::async_read_until(socket, asio::dynamic_buffer(received), '\n', asio::use_awaitable);
    co_return true;
  };
  auto [connected, accepted] = run_all(io, 5s, connect_relay(address, std::string(kToken), Role::viewer), relay());
  ASSERT_TRUE(connected.has_value());
  ASSERT_TRUE(connected->ok()) << connected->error().message;
  EXPECT_EQ(received, "ZR1 0123456789abcdef0123456789abcdef viewer\n");
  // No-delay is on for both halves (they share the one stream).
  tcp::no_delay option;
  socket_of(connected->value().writer).get_option(option);
  EXPECT_TRUE(option.value());
}

TEST(ConnectRelay, FailuresTable) {
  asio::io_context io;
  // A port with nobody listening: bind one, note it, close it.
  std::uint16_t closed_port = 0;
  {
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    closed_port = probe.local_endpoint().port();
  }
  const std::string refused = asio::error::make_error_code(asio::error::connection_refused).message();
  const std::string invalid = asio::error::make_error_code(asio::error::invalid_argument).message();
  struct Case {
    std::string address;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:" + std::to_string(closed_port), refused},
      {"127.0.0.1", invalid},
      {"127.0.0.1:", invalid},
      {":4000", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto result = run_one(io, connect_relay(c.address, std::string(kToken), Role::host));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().message, c.error);
  }
}

// A listener whose accept queue is full drops new SYNs, so a connect there hangs on loopback.
TEST(ConnectRelay, TimesOutWithTheAddressAsGiven) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.bind(endpoint);
  acceptor.listen(0);
  const auto port = acceptor.local_endpoint().port();
  // Fill the queue (backlog 0 holds one or two) with connections nobody accepts.
  // Non-blocking connects that are left pending (asio's own connect would wait for them).
  std::vector<tcp::socket> fillers;
  for (int i = 0; i < 4; ++i) {
    tcp::socket filler(io);
    filler.open(tcp::v4());
    ::fcntl(filler.native_handle(), F_SETFL, O_NONBLOCK);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(filler.native_handle(), reinterpret_cast<sockaddr*>(&target), sizeof target);
    fillers.push_back(std::move(filler));
  }
  const std::string address = "127.0.0.1:" + std::to_string(port);
  RelayLimits limits;
  limits.connect = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto result = run_one(io, connect_relay(address, std::string(kToken), Role::host, limits));
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().message, "tempo esgotado conectando ao relay " + address);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

}  // namespace
}  // namespace zr::session
