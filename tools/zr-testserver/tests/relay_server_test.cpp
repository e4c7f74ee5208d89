#include "zr/testserver/relay_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>

namespace zr::testserver {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A blocking TCP client whose reads give up after two seconds.
struct Client {
  asio::io_context io;
  tcp::socket socket{io};

  Client(std::uint16_t port, const std::string& first_bytes) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    timeval timeout{2, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!first_bytes.empty()) asio::write(socket, asio::buffer(first_bytes));
  }
  void send(const std::string& bytes) { asio::write(socket, asio::buffer(bytes)); }
  std::string read(std::size_t n) {
    std::string out(n, '\0');
    boost::system::error_code ec;
    const auto got = asio::read(socket, asio::buffer(out), ec);
    out.resize(got);
    return out;
  }
  // True when the server closed the connection.
  bool closed() {
    char byte;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
};

class RelayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = RelayServer::start({.buffer_bytes = 1024, .hello_timeout = std::chrono::milliseconds(300)});
    ASSERT_TRUE(started.ok());
    relay = std::move(*started);
  }
  std::unique_ptr<RelayServer> relay;
};

TEST_F(RelayServerTest, PairsTwoConnectionsAndCopiesBothWays) {
  Client host(relay->port(), "ZR1 tok host\nearly");
  Client viewer(relay->port(), "ZR1 tok viewer\n");
  EXPECT_EQ(viewer.read(5), "early");
  viewer.send("hello host");
  EXPECT_EQ(host.read(10), "hello host");
  // More than the buffer in one go still arrives whole, in order.
  std::string big(100'000, 'x');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  host.send(big);
  EXPECT_EQ(viewer.read(big.size()), big);
  EXPECT_EQ(relay->pairs(), 1u);
}

TEST_F(RelayServerTest, SameRoleStillPairsAndTokensPairOnce) {
  Client a(relay->port(), "ZR1 t2 viewer\n");
  Client b(relay->port(), "ZR1 t2 viewer\n");
  a.send("x");
  EXPECT_EQ(b.read(1), "x");
  Client third(relay->port(), "ZR1 t2 host\n");
  EXPECT_TRUE(third.closed());
}

TEST_F(RelayServerTest, RefusesBadHellos) {
  for (const std::string& hello : std::vector<std::string>{"HELLO\n", "ZR1 onlytoken\n", "ZR1  host\n", "ZR2 t host\n", std::string(300, 'a')}) {
    Client client(relay->port(), hello);
    EXPECT_TRUE(client.closed()) << hello.substr(0, 20);
  }
  Client silent(relay->port(), "");
  EXPECT_TRUE(silent.closed());  // the hello time limit
}

TEST_F(RelayServerTest, OneSideClosingEndsThePair) {
  Client a(relay->port(), "ZR1 t3 host\n");
  auto b = std::make_unique<Client>(relay->port(), "ZR1 t3 viewer\n");
  b->send("ping");
  EXPECT_EQ(a.read(4), "ping");
  b.reset();
  EXPECT_TRUE(a.closed());
}

}  // namespace
}  // namespace zr::testserver
