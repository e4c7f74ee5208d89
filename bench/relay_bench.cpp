// Relay round trip and stream: one sealed frame host -> viewer through an in-process loopback
// relay and its answer back, beside the same number of bytes through a bare loopback TCP
// forwarder. Both endpoints run as coroutines on one io_context; the relay has its own thread.
#include <benchmark/benchmark.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <optional>

#include "zr/crypto/identity.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/testing/loopback_relay.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace zr::session;
using zr::session::testing::LoopbackRelay;
using zr::session::testing::RelayOptions;

// An awaited operation given this token returns a tuple that starts with the error code instead of
// throwing, so callers unpack it with structured bindings and test it.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// Sending pairs connection.writer with channel.send and receiving pairs connection.reader with
// channel.recv, so the two travel together.
struct Endpoint {
  RelayConnection connection;
  SessionChannel channel;
};

// Connects, runs the handshake over that connection and builds the channel from the keys it
// yields; a failure of either step gives nullopt. The strings are taken by value, so the coroutine
// holds its own copies, but `identity` is a reference and must outlive the await.
asio::awaitable<std::optional<Endpoint>> open_endpoint(std::string address, std::string token, Role role,
                                                       const zr::crypto::Identity& identity, zr::crypto::Key32 peer) {
  auto connected = co_await connect_relay(address, token, role);
  if (!connected) co_return std::nullopt;
  auto keys = co_await run_handshake(connected->reader, connected->writer, identity, token, role, peer);
  if (!keys) co_return std::nullopt;
  auto channel = make_session_channel(co_await asio::this_coro::executor, *keys);
  co_return Endpoint{std::move(connected).value(), std::move(channel)};
}

// Filled by meet(). The benchmarks test both members before using them, since an empty one means
// that side failed.
struct Pair {
  std::optional<Endpoint> host;
  std::optional<Endpoint> viewer;
};

// Both sides meet on the relay and finish the handshake.
asio::awaitable<void> meet(const std::string& address, Pair& pair) {
  // Each side gets its own random identity and the other's public key, while both present the same
  // random session token to the relay.
  const auto host_id = zr::crypto::Identity::from_secret(zr::crypto::random_array<32>());
  const auto viewer_id = zr::crypto::Identity::from_secret(zr::crypto::random_array<32>());
  const std::string session = zr::to_hex(zr::crypto::random_array<16>());
  auto executor = co_await asio::this_coro::executor;
  std::optional<Endpoint> viewer;
  // Spawned, not awaited, so that both sides advance in turn on the one io_context. The lambda
  // writes to locals of this coroutine by reference, so meet() must not return before the viewer
  // has finished.
  asio::co_spawn(
      executor,
      [&]() -> asio::awaitable<void> {
        viewer = co_await open_endpoint(address, session, Role::viewer, viewer_id, host_id.public_key());
      },
      asio::detached);
  pair.host = co_await open_endpoint(address, session, Role::host, host_id, viewer_id.public_key());
  // The viewer finishes its handshake right after ours; wait for it without blocking.
  while (!viewer) {
    // The same thread runs the viewer's coroutine, so this loop has to suspend; spinning on the
    // flag would keep the viewer from ever progressing.
    asio::steady_timer tick(executor, std::chrono::milliseconds(1));
    co_await tick.async_wait(kNoThrow);
  }
  pair.viewer = std::move(viewer);
}

// Blocks until the io_context has no work left, which includes coroutines the body spawned.
// Callers pass the result of a lambda called in the argument list; that closure lives until this
// call returns, so its captures stay valid throughout.
void run(asio::io_context& io, asio::awaitable<void> body) {
  asio::co_spawn(io, std::move(body), asio::detached);
  io.run();
}

void BM_RelayRoundTrip(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  LoopbackRelay relay;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    Pair pair;
    co_await meet(relay.address(), pair);
    // Leaves before the timed loop is entered, so a failed setup is reported as an error and not
    // as a measurement.
    if (!pair.host || !pair.viewer) co_return state.SkipWithError("handshake failed");
    const zr::Bytes message(size, 0x5a);
    // Connecting and the handshake come before this loop and are not timed. One iteration is two
    // send and receive pairs, strictly one after the other, so a single message is under way at a
    // time.
    for (auto _ : state) {
      if (!co_await send_sealed(pair.host->connection.writer, *pair.host->channel.send, message)) break;
      auto there = co_await recv_sealed(pair.viewer->connection.reader, pair.viewer->channel.recv);
      if (!there) break;
      // The answer is the message just received, sent through the viewer's own sending channel.
      if (!co_await send_sealed(pair.viewer->connection.writer, *pair.viewer->channel.send, *there)) break;
      auto back = co_await recv_sealed(pair.host->connection.reader, pair.host->channel.recv);
      if (!back) break;
      benchmark::DoNotOptimize(back->data());
    }
  }());
  // The payload counts once per direction: 65536 bytes give 131072 per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}
// Wall-clock time is used because the relay works on another thread, whose work and waiting this
// thread's CPU time would not show.
BENCHMARK(BM_RelayRoundTrip)->Arg(65536)->UseRealTime();

// Two bare sockets through a byte forwarder that reads no hello line: no framing, no sealing.
struct BarePair {
  std::optional<tcp::socket> a;
  std::optional<tcp::socket> b;
};

// Connects the two sockets one after the other. The first error ends the coroutine with that slot
// and any later one empty, which the callers check.
asio::awaitable<void> bare_meet(std::uint16_t port, BarePair& pair) {
  auto executor = co_await asio::this_coro::executor;
  const tcp::endpoint target(asio::ip::make_address("127.0.0.1"), port);
  for (auto* slot : {&pair.a, &pair.b}) {
    tcp::socket socket(executor);
    auto [ec] = co_await socket.async_connect(target, kNoThrow);
    if (ec) co_return;
    // Turns off Nagle's algorithm, so the last partial segment of a message is not held back until
    // earlier data is acknowledged.
    socket.set_option(tcp::no_delay(true));
    slot->emplace(std::move(socket));
  }
}

void BM_TcpRoundTrip(benchmark::State& state) {
  // The same bytes a sealed frame puts on the wire: length, counter, ciphertext, tag.
  const auto size = static_cast<std::size_t>(state.range(0)) + 4 + 24;
  LoopbackRelay forwarder(RelayOptions{.read_hello = false, .filter = {}});
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    BarePair pair;
    co_await bare_meet(forwarder.port(), pair);
    if (!pair.a || !pair.b) co_return state.SkipWithError("connect failed");
    zr::Bytes out(size, 0x5a), in(size);
    for (auto _ : state) {
      auto [e1, n1] = co_await asio::async_write(*pair.a, asio::buffer(out), kNoThrow);
      // async_read completes when the buffer is full or an error occurs; with no length prefix on
      // the wire, both ends rely on using the same `size`.
      auto [e2, n2] = co_await asio::async_read(*pair.b, asio::buffer(in), kNoThrow);
      auto [e3, n3] = co_await asio::async_write(*pair.b, asio::buffer(in), kNoThrow);
      auto [e4, n4] = co_await asio::async_read(*pair.a, asio::buffer(in), kNoThrow);
      if (e1 || e2 || e3 || e4) break;
      benchmark::DoNotOptimize(in.data());
    }
  }());
  // Takes the 28 added bytes off again (65564 - 28 = 65536), so the rate counts payload as in
  // BM_RelayRoundTrip and the two can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size - 28) * 2));
}
BENCHMARK(BM_TcpRoundTrip)->Arg(65536)->UseRealTime();

// Sustained one-way stream host -> viewer; bytes_per_second is the figure.
void BM_RelayStream(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  LoopbackRelay relay;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    Pair pair;
    co_await meet(relay.address(), pair);
    if (!pair.host || !pair.viewer) co_return state.SkipWithError("handshake failed");
    // The receiver cannot see the timed loop end, so it counts up to the same number of messages
    // that the loop will send.
    const auto total = state.max_iterations;
    bool drained = false;
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          for (benchmark::IterationCount i = 0; i < total; ++i) {
            if (!co_await recv_sealed(pair.viewer->connection.reader, pair.viewer->channel.recv)) break;
          }
          // Set after a failed receive too, so the wait below ends either way.
          drained = true;
        },
        asio::detached);
    const zr::Bytes message(size, 0x5a);
    for (auto _ : state) {
      if (!co_await send_sealed(pair.host->connection.writer, *pair.host->channel.send, message)) break;
    }
    // The receiver refers to `pair`, `total` and `drained` in this coroutine's frame, so the frame
    // must stay until it is done. This wait comes after the timed loop.
    while (!drained) {
      asio::steady_timer tick(co_await asio::this_coro::executor, std::chrono::microseconds(50));
      co_await tick.async_wait(kNoThrow);
    }
  }());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RelayStream)->Arg(65536)->UseRealTime();

// The bare counterpart of BM_RelayStream: same structure, with 28 bytes more per message to match
// the sealed size on the wire.
void BM_TcpStream(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) + 4 + 24;
  LoopbackRelay forwarder(RelayOptions{.read_hello = false, .filter = {}});
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    BarePair pair;
    co_await bare_meet(forwarder.port(), pair);
    if (!pair.a || !pair.b) co_return state.SkipWithError("connect failed");
    const auto total = state.max_iterations;
    bool drained = false;
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> asio::awaitable<void> {
          // One buffer serves all reads; its size is what splits the byte stream into messages.
          zr::Bytes in(size);
          for (benchmark::IterationCount i = 0; i < total; ++i) {
            auto [ec, n] = co_await asio::async_read(*pair.b, asio::buffer(in), kNoThrow);
            if (ec) break;
          }
          drained = true;
        },
        asio::detached);
    const zr::Bytes out(size, 0x5a);
    for (auto _ : state) {
      auto [ec, n] = co_await asio::async_write(*pair.a, asio::buffer(out), kNoThrow);
      if (ec) break;
    }
    while (!drained) {
      asio::steady_timer tick(co_await asio::this_coro::executor, std::chrono::microseconds(50));
      co_await tick.async_wait(kNoThrow);
    }
  }());
  // One direction, so payload bytes count once, without the factor 2 of the round trips.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size - 28)));
}
BENCHMARK(BM_TcpStream)->Arg(65536)->UseRealTime();

}  // namespace
