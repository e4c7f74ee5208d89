/*
 * Joins two TCP connections that show the same token into a two-way byte pipe. `accept_loop`
 * starts one `greet` per connection, which reads the hello line and either parks the socket in
 * `waiting` or takes the one parked there and starts two `pump` coroutines, one for each
 * direction. The collections have no lock: once the server runs they are touched only on the
 * thread that runs `io`, which is why `stop` posts its cleanup there and waits for it.
 */
#include "zr/testserver/relay_server.hpp"

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zr::testserver {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
namespace {

// Makes an operation return its error code in a tuple instead of throwing, so every coroutine here
// tests the code itself.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Waiting {
  std::shared_ptr<tcp::socket> socket;
  std::string early;  // bytes that came after the hello line
};

// "ZR1 {token} {role}": the token, or nothing when the line has another form.
std::optional<std::string> token_of(std::string_view line) {
  // "ZR1 abc x" gives "abc"; "ZR1 abc", "ZR1 abc x y" and a line with two spaces after ZR1 give
  // nothing. The role must be there as a single word, but its value is not looked at.
  if (!line.starts_with("ZR1 ")) return std::nullopt;
  line.remove_prefix(4);
  const auto space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  const auto role = line.substr(space + 1);
  if (role.empty() || role.find(' ') != std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, space));
}

}  // namespace

struct RelayServer::Impl {
  explicit Impl(RelayServerOptions o) : options(o) {}

  RelayServerOptions options;
  // Declared before the acceptor and the collections, so it is destroyed after the sockets they
  // hold, which refer to it.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Holds at most one socket per token: the second arrival takes the entry out.
  std::map<std::string, Waiting> waiting;
  // Tokens are never removed, so each can form one pair in the server's lifetime and a third
  // connection with it is closed.
  std::set<std::string> used;
  // Every accepted socket until `forget`, parked and paired ones included; `stop` finds what it
  // has to close here.
  std::set<std::shared_ptr<tcp::socket>> live;
  std::atomic<std::size_t> pair_count{0};
  std::uint16_t port = 0;
  std::thread thread;
  bool stopped = false;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto outcome_ec = co_await acceptor.async_accept(kTuple);
      auto& [ec, socket] = outcome_ec;
      if (ec) co_return;
      // A relay forwards what it read at once: coalescing the tail of a message while the
      // peer delays its acknowledgement would hold that message back for tens of milliseconds.
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto shared = std::make_shared<tcp::socket>(std::move(socket));
      live.insert(shared);
      asio::co_spawn(io, greet(shared), asio::detached);
    }
  }

  // May run twice for one socket, as both pumps of a pair end up here: a second close and a second
  // erase do nothing. Closing also cancels the operations pending on the socket, which wakes the
  // other pump.
  void forget(const std::shared_ptr<tcp::socket>& socket) {
    boost::system::error_code ignored;
    socket->close(ignored);
    live.erase(socket);
  }

  asio::awaitable<void> greet(std::shared_ptr<tcp::socket> socket) {
    using namespace asio::experimental::awaitable_operators;
    std::string buffer;
    asio::steady_timer timer(io, options.hello_timeout);
    // The first to finish cancels the other; index 1 means the timer won. Errors come back as
    // values, so a failed read also counts as finishing. A line longer than `max_hello_bytes` ends
    // the read with an error.
    auto outcome = co_await (asio::async_read_until(*socket, asio::dynamic_buffer(buffer, options.max_hello_bytes), '\n', kTuple) ||
                             timer.async_wait(kTuple));
    if (outcome.index() == 1) co_return forget(socket);
    auto [ec, line_end] = std::get<0>(outcome);
    if (ec) co_return forget(socket);
    // `line_end` counts the newline: for "ZR1 a b\n" it is 8, the line is the first 7 characters
    // and early data starts at offset 8. The read may well take in bytes past the newline, and
    // they belong to the partner.
    auto token = token_of(std::string_view(buffer).substr(0, line_end - 1));
    if (!token || used.contains(*token)) co_return forget(socket);
    std::string early = buffer.substr(line_end);
    auto partner = waiting.find(*token);
    if (partner == waiting.end()) {
      // The parked socket is not read until its partner comes, and the hello timer no longer
      // covers it.
      waiting.emplace(*token, Waiting{socket, std::move(early)});
      co_return;
    }
    // Moved out before the erase, which destroys the entry.
    Waiting first = std::move(partner->second);
    waiting.erase(partner);
    used.insert(*token);
    ++pair_count;
    // Each side's early bytes go to the other side. Both pumps share ownership of both sockets, so
    // neither can lose one while the other still runs.
    asio::co_spawn(io, pump(first.socket, socket, std::move(first.early)), asio::detached);
    asio::co_spawn(io, pump(socket, first.socket, std::move(early)), asio::detached);
  }

  // Copies from `from` to `to` through one bounded buffer; either side ending ends both.
  asio::awaitable<void> pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to, std::string early) {
    if (!early.empty()) {
      // Early bytes must go out before the first new read, or the stream would arrive out of
      // order.
      auto outcome_ec = co_await asio::async_write(*to, asio::buffer(early), kTuple);
      auto& [ec, n] = outcome_ec;
      if (ec) co_return end_pair(from, to);
    }
    std::vector<char> buffer(options.buffer_bytes);
    // The next read waits for the write to finish, so a slow receiver slows the sender down and at
    // most one buffer is held per direction.
    for (;;) {
      auto outcome_read_ec = co_await from->async_read_some(asio::buffer(buffer), kTuple);
      auto& [read_ec, n] = outcome_read_ec;
      if (read_ec) break;
      auto outcome_write_ec = co_await asio::async_write(*to, asio::buffer(buffer.data(), n), kTuple);
      auto& [write_ec, written] = outcome_write_ec;
      if (write_ec) break;
    }
    end_pair(from, to);
  }

  void end_pair(const std::shared_ptr<tcp::socket>& a, const std::shared_ptr<tcp::socket>& b) {
    forget(a);
    forget(b);
  }
};

RelayServer::RelayServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Each setup step runs only if the one before succeeded, so `ec` holds the first failure.
Result<std::unique_ptr<RelayServer>> RelayServer::start(RelayServerOptions options) {
  auto impl = std::make_unique<Impl>(options);
  boost::system::error_code ec;
  impl->acceptor.open(tcp::v4(), ec);
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), options.port}, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("falha ao escutar", ec.message());
  // With port 0 the system chooses at bind, so the real number has to be read back from the
  // socket.
  impl->port = impl->acceptor.local_endpoint().port();
  // Queued before the thread starts, because `run` returns at once when there is no work. The raw
  // pointer stays valid when `impl` moves, as the object itself does not, and `stop` joins the
  // thread before it is destroyed.
  asio::co_spawn(impl->io, impl->accept_loop(), asio::detached);
  impl->thread = std::thread([raw = impl.get()] { raw->io.run(); });
  return std::unique_ptr<RelayServer>(new RelayServer(std::move(impl)));
}

RelayServer::~RelayServer() { stop(); }

// Must not be called on the server's own thread, which would then wait for itself. Waiting for
// `done` also lets the posted lambda use locals by reference.
void RelayServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  std::promise<void> done;
  auto finished = done.get_future();
  asio::post(impl_->io, [&] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    // A copy, because `forget` erases from `live` during the loop.
    auto live = impl_->live;
    for (const auto& socket : live) impl_->forget(socket);
    impl_->waiting.clear();
    done.set_value();
  });
  finished.wait();
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t RelayServer::port() const { return impl_->port; }
std::size_t RelayServer::pairs() const { return impl_->pair_count.load(); }

}  // namespace zr::testserver
