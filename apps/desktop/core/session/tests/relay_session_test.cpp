// Two endpoints meet through a loopback relay, run the handshake and exchange sealed messages;
// then the same through a relay or peer that misbehaves in one way per case.
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "relay_test_support.hpp"
#include "zr/crypto/handshake.hpp"
#include "zr/protocol/hello_codec.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/testing/loopback_relay.hpp"

namespace zr::session {
namespace {

using namespace test;
using testing::FrameAction;
using testing::FrameContext;
using testing::LoopbackRelay;
using testing::RelayOptions;
namespace host = protocol::host;
namespace viewer = protocol::viewer;

crypto::Identity fresh_identity() { return crypto::Identity::from_secret(crypto::random_array<32>()); }
std::string fresh_session_id() { return to_hex(crypto::random_array<16>()); }
std::string eof_text() { return asio::error::make_error_code(asio::error::eof).message(); }

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 12));
  return out;
}

// One side after the handshake.
struct Endpoint {
  RelayConnection connection;
  SessionChannel channel;
};

asio::awaitable<Result<Endpoint>> open_endpoint(std::string address, std::string token, Role role,
                                                const crypto::Identity& identity, crypto::Key32 peer_key,
                                                RelayLimits limits = {}) {
  auto connected = co_await connect_relay(address, token, role, limits);
  if (!connected) co_return fail(connected.error());
  auto keys = co_await run_handshake(connected->reader, connected->writer, identity, token, role, peer_key, limits);
  if (!keys) co_return fail(keys.error());
  auto channel = make_session_channel(co_await asio::this_coro::executor, *keys);
  co_return Endpoint{std::move(connected).value(), std::move(channel)};
}

class RelaySession : public ::testing::Test {
 protected:
  asio::io_context io;
  crypto::Identity host_identity = fresh_identity();
  crypto::Identity viewer_identity = fresh_identity();
  std::string session_id = fresh_session_id();
};

TEST_F(RelaySession, MessagesBothWaysByteExact) {
  LoopbackRelay relay;
  const std::vector<protocol::HostMsg> host_msgs = {
      host::AuthRequired{},
      host::AuthResult{true},
      host::Ready{{protocol::MonitorInfo{0, "\\\\.\\DISPLAY1", -1920, 0, 1920, 1080, false},
                   protocol::MonitorInfo{1, "B", 0, 0, 2560, 1440, true}},
                  1, protocol::Permissions{}, std::string("sala"), std::nullopt},
      host::Frame{1, 64, 128, 64, 64, false, pattern(1000, 1)},
      host::Frame{1, 0, 0, 2560, 1440, true, pattern(6 * 1024 * 1024 + 5, 2)},  // several MiB
      host::Frame{0, 0, 0, 0, 0, false, {}},
      host::Cursor{-1, 2, true},
      host::Clipboard{"olá, área de transferência ✓"},
      host::End{"encerrada"},
  };
  const std::vector<protocol::ViewerMsg> viewer_msgs = {
      viewer::Auth{"segredo"},  viewer::MouseMove{10, -20},       viewer::MouseButton{2, true, 10, 20},
      viewer::Wheel{0, -120, 5, 6}, viewer::Key{"KeyA", false},   viewer::Clipboard{std::string(3 << 20, 'x')},
      viewer::SwitchMonitor{1}, viewer::Keyframe{},                viewer::Quality{70},
      viewer::End{},
  };

  auto host_side = [&]() -> asio::awaitable<Result<std::vector<protocol::ViewerMsg>>> {
    auto endpoint = co_await open_endpoint(relay.address(), session_id, Role::host, host_identity,
                                           viewer_identity.public_key());
    if (!endpoint) co_return fail(endpoint.error());
    for (const auto& msg : host_msgs) {
      if (auto sent = co_await send_host_msg(endpoint->connection.writer, *endpoint->channel.send, msg); !sent) {
        co_return fail(sent.error());
      }
    }
    std::vector<protocol::ViewerMsg> got;
    while (got.size() < viewer_msgs.size()) {
      auto msg = co_await recv_viewer_msg(endpoint->connection.reader, endpoint->channel.recv);
      if (!msg) co_return fail(msg.error());
      got.push_back(std::move(msg).value());
    }
    co_return got;
  };
  auto viewer_side = [&]() -> asio::awaitable<Result<std::vector<protocol::HostMsg>>> {
    auto endpoint = co_await open_endpoint(relay.address(), session_id, Role::viewer, viewer_identity,
                                           host_identity.public_key());
    if (!endpoint) co_return fail(endpoint.error());
    std::vector<protocol::HostMsg> got;
    while (got.size() < host_msgs.size()) {
      auto msg = co_await recv_host_msg(endpoint->connection.reader, endpoint->channel.recv);
      if (!msg) co_return fail(msg.error());
      got.push_back(std::move(msg).value());
    }
    for (const auto& msg : viewer_msgs) {
      if (auto sent = co_await send_viewer_msg(endpoint->connection.writer, *endpoint->channel.send, msg); !sent) {
        co_return fail(sent.error());
      }
    }
    co_return got;
  };

  auto [host_got, viewer_got] = run_all(io, 20s, host_side(), viewer_side());
  ASSERT_TRUE(host_got && viewer_got);
  ASSERT_TRUE(host_got->ok()) << host_got->error().message;
  ASSERT_TRUE(viewer_got->ok()) << viewer_got->error().message;
  ASSERT_EQ(viewer_got->value().size(), host_msgs.size());
  for (std::size_t i = 0; i < host_msgs.size(); ++i) {
    EXPECT_TRUE(viewer_got->value()[i] == host_msgs[i]) << "host message " << i;
    EXPECT_EQ(protocol::encode_compact(viewer_got->value()[i]), protocol::encode_compact(host_msgs[i]));
  }
  ASSERT_EQ(host_got->value().size(), viewer_msgs.size());
  for (std::size_t i = 0; i < viewer_msgs.size(); ++i) {
    EXPECT_TRUE(host_got->value()[i] == viewer_msgs[i]) << "viewer message " << i;
  }
  EXPECT_EQ(relay.pairs(), 1u);
}

// The host's session task sends, then hands the writer to its outbound loop; a second task
// sends through the same key at the same time on a thread pool. Counters stay consecutive on
// the wire, so the viewer opens every message in order.
TEST_F(RelaySession, SharedSendKeyKeepsCountersInWireOrder) {
  LoopbackRelay relay;
  asio::thread_pool pool(4);
  constexpr int kPerTask = 150;

  auto host_side = [&]() -> asio::awaitable<Result<std::uint64_t>> {
    auto endpoint = co_await open_endpoint(relay.address(), session_id, Role::host, host_identity,
                                           viewer_identity.public_key());
    if (!endpoint) co_return fail(endpoint.error());
    auto& writer = endpoint->connection.writer;
    auto key = endpoint->channel.send;
    protocol::HostMsg auth_required = host::AuthRequired{};
    if (auto s = co_await send_host_msg(writer, *key, std::move(auth_required)); !s) co_return fail(s.error());
    protocol::HostMsg ready = host::Ready{};
    if (auto s = co_await send_host_msg(writer, *key, std::move(ready)); !s) co_return fail(s.error());
    auto sender = [&](std::int32_t tag) -> asio::awaitable<Status> {
      // Messages as named values: g++ 12 destroys a brace-initialised temporary inside a co_await
      // expression twice.
      for (int i = 0; i < kPerTask; ++i) {
        protocol::HostMsg cursor = host::Cursor{tag, i, true};
        Status sent = co_await send_to_relay(writer, *key, std::move(cursor));
        if (!sent) co_return sent;
        if (i % 10 == 0) {
          protocol::HostMsg frame = host::Frame{0, 0, 0, 8, 8, false, pattern(100000, 3)};
          sent = co_await send_to_relay(writer, *key, std::move(frame));
          if (!sent) co_return sent;
        }
      }
      co_return Status{};
    };
    auto a = asio::co_spawn(pool, sender(1), asio::use_future);
    auto b = asio::co_spawn(pool, sender(2), asio::use_future);
    // Wait without blocking this io_context's thread.
    while (a.wait_for(0ms) != std::future_status::ready || b.wait_for(0ms) != std::future_status::ready) {
      asio::steady_timer tick(co_await asio::this_coro::executor, 5ms);
      co_await tick.async_wait(asio::use_awaitable);
    }
    if (auto s = a.get(); !s) co_return fail(s.error());
    if (auto s = b.get(); !s) co_return fail(s.error());
    co_return key->next_counter();
  };
  auto viewer_side = [&]() -> asio::awaitable<Result<std::uint64_t>> {
    auto endpoint = co_await open_endpoint(relay.address(), session_id, Role::viewer, viewer_identity,
                                           host_identity.public_key());
    if (!endpoint) co_return fail(endpoint.error());
    const std::uint64_t expected = 2 + 2 * (kPerTask + kPerTask / 10);
    for (std::uint64_t n = 0; n < expected; ++n) {
      auto msg = co_await recv_host_msg(endpoint->connection.reader, endpoint->channel.recv);
      if (!msg) co_return fail(msg.error());
      if (n == 0 && !std::holds_alternative<host::AuthRequired>(*msg)) co_return fail("first message");
      if (n == 1 && !std::holds_alternative<host::Ready>(*msg)) co_return fail("second message");
    }
    co_return endpoint->channel.recv.counter();
  };
  auto [sent, received] = run_all(io, 20s, host_side(), viewer_side());
  ASSERT_TRUE(sent && received);
  ASSERT_TRUE(sent->ok()) << sent->error().message;
  ASSERT_TRUE(received->ok()) << received->error().message;
  EXPECT_EQ(sent->value(), received->value());
  EXPECT_EQ(received->value(), 2u + 2 * (kPerTask + kPerTask / 10));
  pool.join();
}

// ---- faults ----------------------------------------------------------------------------

// What each side saw: "ok" or its error text, and the host messages the viewer opened.
struct Outcome {
  std::string host;
  std::string viewer;
  std::size_t viewer_opened = 0;
};

struct FaultCase {
  std::string name;
  testing::FrameFilter filter;  // empty: plain forwarding
  std::optional<std::string> host_error;    // nullopt: not checked; "ok": success
  std::optional<std::string> viewer_error;
  std::size_t viewer_opened = 0;
  // Variations of the viewer side.
  bool viewer_other_token = false;
  bool viewer_claims_host = false;
  bool viewer_signs_with_stranger = false;
  bool viewer_silent = false;
};

constexpr std::size_t kHostSends = 3;

host::Cursor nth_cursor(std::size_t i) { return host::Cursor{static_cast<std::int32_t>(i), 7, true}; }

// Applies `change` to the frames of one direction with the given index, forwards the rest.
testing::FrameFilter on_frame(std::string from, std::size_t index, std::function<FrameAction(Bytes)> change) {
  return [=](const FrameContext& ctx, Bytes payload) {
    if (ctx.from_role == from && ctx.index == index) return change(std::move(payload));
    return FrameAction::forward(payload);
  };
}

FrameAction flip_byte(Bytes payload, std::size_t at) {
  payload.at(at) ^= 0x01;
  return FrameAction::forward(payload);
}

Bytes raw_header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

// A relay that runs its own handshake toward each side: it replaces each Hello with one of its
// own, made as the sender's role would (the right session, the right role), but signed by its
// own identity, since it cannot sign with theirs.
testing::FrameFilter mitm_own_handshake(std::string session_id) {
  auto mitm = std::make_shared<crypto::Identity>(fresh_identity());
  return [=](const FrameContext& ctx, Bytes payload) {
    if (ctx.index != 0) return FrameAction::forward(payload);
    const Role posing_as = ctx.from_role == "host" ? Role::host : Role::viewer;
    auto state = crypto::handshake_start(*mitm, as_bytes(session_id), posing_as);
    protocol::Hello hello;
    hello.eph_pub = state.eph_pub;
    hello.signature.assign(state.signature.begin(), state.signature.end());
    return FrameAction::forward(protocol::encode_compact(hello));
  };
}

// A relay that keeps each side's signature but swaps in its own ephemeral key.
testing::FrameFilter mitm_swap_ephemeral() {
  return [=](const FrameContext& ctx, Bytes payload) {
    if (ctx.index != 0) return FrameAction::forward(payload);
    auto hello = protocol::hello_from_compact(payload);
    if (!hello) return FrameAction::forward(payload);
    hello->eph_pub = crypto::x25519_public_key(crypto::random_array<32>());
    return FrameAction::forward(protocol::encode_compact(*hello));
  };
}

class RelayFaults : public RelaySession {
 protected:
  Outcome run_case(const FaultCase& c) {
    RelayOptions options;
    options.filter = c.filter;
    LoopbackRelay relay(options);
    RelayLimits limits;
    limits.peer_hello = 300ms;
    const crypto::Identity stranger = fresh_identity();

    auto host_side = [&]() -> asio::awaitable<std::string> {
      auto endpoint = co_await open_endpoint(relay.address(), session_id, Role::host, host_identity,
                                             viewer_identity.public_key(), limits);
      if (!endpoint) co_return endpoint.error().message;
      for (std::size_t i = 0; i < kHostSends; ++i) {
        if (auto s = co_await send_host_msg(endpoint->connection.writer, *endpoint->channel.send, nth_cursor(i)); !s) {
          co_return s.error().message;
        }
      }
      auto answer = co_await recv_viewer_msg(endpoint->connection.reader, endpoint->channel.recv);
      if (!answer) co_return answer.error().message;
      co_return std::holds_alternative<viewer::End>(*answer) ? "ok" : "unexpected message";
    };
    std::size_t opened = 0;
    auto viewer_side = [&]() -> asio::awaitable<std::string> {
      const std::string token = c.viewer_other_token ? fresh_session_id() : session_id;
      const Role role = c.viewer_claims_host ? Role::host : Role::viewer;
      if (c.viewer_silent) {
        auto connected = co_await connect_relay(relay.address(), token, role, limits);
        if (!connected) co_return connected.error().message;
        asio::steady_timer hold(co_await asio::this_coro::executor, 3 * limits.peer_hello);
        co_await hold.async_wait(kNoThrowTimer);
        co_return "silent";
      }
      const crypto::Identity& identity = c.viewer_signs_with_stranger ? stranger : viewer_identity;
      auto endpoint = co_await open_endpoint(relay.address(), token, role, identity, host_identity.public_key(), limits);
      if (!endpoint) co_return endpoint.error().message;
      for (std::size_t i = 0; i < kHostSends; ++i) {
        auto msg = co_await recv_host_msg(endpoint->connection.reader, endpoint->channel.recv);
        if (!msg) co_return msg.error().message;
        if (!(*msg == protocol::HostMsg{nth_cursor(i)})) co_return "wrong plaintext";
        ++opened;
      }
      if (auto s = co_await send_viewer_msg(endpoint->connection.writer, *endpoint->channel.send, viewer::End{}); !s) {
        co_return s.error().message;
      }
      co_return "ok";
    };
    auto [host_result, viewer_result] = run_all(io, 10s, host_side(), viewer_side());
    return Outcome{host_result.value_or("(unfinished)"), viewer_result.value_or("(unfinished)"), opened};
  }

  static constexpr auto kNoThrowTimer = asio::as_tuple(asio::use_awaitable);
};

TEST_F(RelayFaults, TableOfMisbehavingRelaysAndPeers) {
  const std::string no_answer = "o outro lado não respondeu ao handshake";
  const std::string bad_signature = "assinatura do par inválida";
  const std::vector<FaultCase> cases = {
      {"plain relay: both succeed", {}, "ok", "ok", kHostSends},
      {"wrong token: nobody to pair with", {}, no_answer, no_answer, 0, /*other_token=*/true},
      {"both sides claim the host role", {}, bad_signature, bad_signature, 0, false, /*claims_host=*/true},
      {"viewer's hello signed by another key", {}, bad_signature, std::nullopt, 0, false, false, /*stranger=*/true},
      {"peer never sends its hello", {}, no_answer, "silent", 0, false, false, false, /*silent=*/true},
      {"flipped byte in a sealed frame's ciphertext",
       on_frame("host", 2, [](Bytes p) { return flip_byte(std::move(p), 12); }), std::nullopt, "falha ao decifrar", 1},
      {"flipped byte in a sealed frame's tag",
       on_frame("host", 1, [](Bytes p) { return flip_byte(std::move(p), p.size() - 1); }), std::nullopt,
       "falha ao decifrar", 0},
      {"flipped byte in a sealed frame's counter",
       on_frame("host", 1, [](Bytes p) { return flip_byte(std::move(p), 0); }), std::nullopt, "mensagem fora de ordem", 0},
      {"flipped byte in the viewer's sealed frame",
       on_frame("viewer", 1, [](Bytes p) { return flip_byte(std::move(p), 9); }), "falha ao decifrar", "ok", kHostSends},
      {"replayed frame", on_frame("host", 1, [](Bytes p) { return FrameAction::forward_twice(p); }), std::nullopt,
       "mensagem fora de ordem", 1},
      {"dropped frame", on_frame("host", 2, [](Bytes) { return FrameAction::drop(); }), std::nullopt,
       "mensagem fora de ordem", 1},
      {"sealed frame cut to 23 bytes", on_frame("host", 1, [](Bytes p) { p.resize(23); return FrameAction::forward(p); }),
       std::nullopt, "falha ao decifrar", 0},
      {"empty sealed frame", on_frame("host", 1, [](Bytes) { return FrameAction::forward({}); }), std::nullopt,
       "falha ao decifrar", 0},
      {"announced length 33554433",
       on_frame("host", 1, [](Bytes) { return FrameAction::raw(raw_header(kMaxFramePayload + 1)); }), std::nullopt,
       "frame grande demais (33554433 bytes)", 0},
      {"relay closes mid-frame",
       on_frame("host", 2, [](Bytes p) {
         Bytes partial = raw_header(static_cast<std::uint32_t>(p.size()));
         partial.insert(partial.end(), p.begin(), p.begin() + 10);
         return FrameAction::raw(std::move(partial), /*close=*/true);
       }),
       std::nullopt, eof_text(), 1},
      {"empty first frame instead of a hello", on_frame("host", 0, [](Bytes) { return FrameAction::forward({}); }),
       std::nullopt, "io error: unexpected end of file", 0},
      {"hello signature altered", on_frame("host", 0, [](Bytes p) { return flip_byte(std::move(p), 50); }),
       std::nullopt, bad_signature, 0},
      {"hello signature cut to 63 bytes", on_frame("host", 0, [](Bytes p) {
         auto hello = protocol::hello_from_compact(p);
         hello->signature.pop_back();
         return FrameAction::forward(protocol::encode_compact(*hello));
       }),
       std::nullopt, bad_signature, 0},
      {"man in the middle with its own handshake", mitm_own_handshake(session_id), bad_signature, bad_signature, 0},
      {"man in the middle swapping ephemeral keys", mitm_swap_ephemeral(), bad_signature, bad_signature, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run_case(c);
    if (c.host_error) {
      EXPECT_EQ(outcome.host, *c.host_error);
    }
    if (c.viewer_error) {
      EXPECT_EQ(outcome.viewer, *c.viewer_error);
    }
    // Nothing past the fault was ever opened: only the messages before it arrived, unaltered.
    EXPECT_EQ(outcome.viewer_opened, c.viewer_opened);
  }
}

}  // namespace
}  // namespace zr::session
