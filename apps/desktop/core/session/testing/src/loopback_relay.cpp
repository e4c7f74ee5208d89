#include "zr/session/testing/loopback_relay.hpp"

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zr::session::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kPumpBuffer = 256 * 1024;

using SocketPtr = std::shared_ptr<tcp::socket>;

// One side of a pair: its socket, its role text and whatever was read past its hello line.
struct Side {
  SocketPtr socket;
  std::string role;
  Bytes leftover;
};

void close_both(const SocketPtr& a, const SocketPtr& b) {
  boost::system::error_code ignored;
  a->close(ignored);
  b->close(ignored);
}

// Reads exactly out.size() bytes, taking the leftover first.
asio::awaitable<bool> read_exact(tcp::socket& socket, Bytes& leftover, std::uint8_t* out, std::size_t size) {
  const std::size_t from_leftover = std::min(size, leftover.size());
  std::copy_n(leftover.begin(), from_leftover, out);
  leftover.erase(leftover.begin(), leftover.begin() + static_cast<std::ptrdiff_t>(from_leftover));
  if (from_leftover == size) co_return true;
  auto [ec, n] = co_await asio::async_read(socket, asio::buffer(out + from_leftover, size - from_leftover), kNoThrow);
  co_return !ec;
}

asio::awaitable<void> pump_bytes(Side from, SocketPtr to) {
  if (!from.leftover.empty()) {
    auto [ec, n] = co_await asio::async_write(*to, asio::buffer(from.leftover), kNoThrow);
    if (ec) co_return close_both(from.socket, to);
  }
  std::vector<std::uint8_t> buffer(kPumpBuffer);
  for (;;) {
    auto [read_ec, n] = co_await from.socket->async_read_some(asio::buffer(buffer), kNoThrow);
    if (read_ec) break;
    auto [write_ec, written] = co_await asio::async_write(*to, asio::buffer(buffer.data(), n), kNoThrow);
    if (write_ec) break;
  }
  close_both(from.socket, to);
}

asio::awaitable<void> pump_frames(Side from, SocketPtr to, FrameFilter filter) {
  for (std::size_t index = 0;; ++index) {
    std::uint8_t header[4];
    if (!co_await read_exact(*from.socket, from.leftover, header, 4)) break;
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
    Bytes payload(length);
    if (!co_await read_exact(*from.socket, from.leftover, payload.data(), length)) break;
    FrameAction action = filter(FrameContext{from.role, index}, std::move(payload));
    bool failed = false;
    for (const Bytes& bytes : action.writes) {
      auto [ec, n] = co_await asio::async_write(*to, asio::buffer(bytes), kNoThrow);
      if (ec) { failed = true; break; }
    }
    if (failed || action.close) break;
  }
  close_both(from.socket, to);
}

}  // namespace

FrameAction FrameAction::forward(ByteView payload) { return FrameAction{{framed(payload)}, false}; }
FrameAction FrameAction::forward_twice(ByteView payload) {
  return FrameAction{{framed(payload), framed(payload)}, false};
}
FrameAction FrameAction::drop() { return FrameAction{}; }
FrameAction FrameAction::raw(Bytes bytes, bool close) { return FrameAction{{std::move(bytes)}, close}; }

Bytes framed(ByteView payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  Bytes out{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Everything runs on the relay's own single-threaded io_context, so its state needs no lock.
struct LoopbackRelay::Impl {
  RelayOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::map<std::string, Side> waiting;  // by token (or "" without hello lines)
  std::atomic<std::size_t> pair_count{0};
  std::thread thread;

  void pair(Side first, Side second) {
    ++pair_count;
    if (options.filter) {
      asio::co_spawn(io, pump_frames(first, second.socket, options.filter), asio::detached);
      asio::co_spawn(io, pump_frames(second, first.socket, options.filter), asio::detached);
    } else {
      asio::co_spawn(io, pump_bytes(first, second.socket), asio::detached);
      asio::co_spawn(io, pump_bytes(second, first.socket), asio::detached);
    }
  }

  asio::awaitable<void> introduce(SocketPtr socket) {
    Side side{socket, {}, {}};
    std::string token;
    if (options.read_hello) {
      std::string buffer;
      auto [ec, line_end] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer, 256), '\n', kNoThrow);
      if (ec) co_return;
      const std::string line = buffer.substr(0, line_end - 1);
      side.leftover.assign(buffer.begin() + static_cast<std::ptrdiff_t>(line_end), buffer.end());
      // "ZR1 {token} {role}"
      const auto first_blank = line.find(' ');
      const auto second_blank = line.find(' ', first_blank + 1);
      if (line.substr(0, first_blank) != "ZR1" || second_blank == std::string::npos) co_return;
      token = line.substr(first_blank + 1, second_blank - first_blank - 1);
      side.role = line.substr(second_blank + 1);
    }
    auto partner = waiting.find(token);
    if (partner == waiting.end()) {
      waiting.emplace(token, std::move(side));
      co_return;
    }
    Side first = std::move(partner->second);
    waiting.erase(partner);
    pair(std::move(first), std::move(side));
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kNoThrow);
      if (ec) co_return;
      socket.set_option(tcp::no_delay(true), ec);
      asio::co_spawn(io, introduce(std::make_shared<tcp::socket>(std::move(socket))), asio::detached);
    }
  }
};

LoopbackRelay::LoopbackRelay(RelayOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

LoopbackRelay::~LoopbackRelay() {
  impl_->io.stop();
  impl_->thread.join();
  // The remaining coroutine frames and their sockets go with the io_context, on this thread.
}

std::uint16_t LoopbackRelay::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string LoopbackRelay::address() const { return "127.0.0.1:" + std::to_string(port()); }
std::size_t LoopbackRelay::pairs() const { return impl_->pair_count.load(); }

}  // namespace zr::session::testing
