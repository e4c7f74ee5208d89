#include <thread>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "relay_test_support.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session {
namespace {

using namespace test;

Bytes header_of(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

Bytes pattern(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 131 + (i >> 16));
  return out;
}

std::string eof_text() { return asio::error::make_error_code(asio::error::eof).message(); }

class RelayFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pair = loopback_pair(io);
    auto halves = split_relay_socket(std::move(pair.ours));
    ASSERT_TRUE(halves.ok()) << halves.error().message;
    connection.emplace(std::move(halves).value());
    peer.emplace(std::move(pair.theirs));
  }

  // The peer writes `raw` (then closes when asked); we read one frame.
  Result<Bytes> read_after(const Bytes& raw, bool close_after) {
    // From a thread: a large frame does not fit the socket buffers before we read it.
    std::thread sender([&] {
      asio::write(*peer, asio::buffer(raw));
      if (close_after) peer->shutdown(tcp::socket::shutdown_send);
    });
    auto result = run_one(io, read_frame(connection->reader));
    sender.join();
    if (!result) return fail("no result");
    return std::move(*result);
  }

  asio::io_context io;
  std::optional<RelayConnection> connection;
  std::optional<tcp::socket> peer;
};

TEST_F(RelayFrames, ReadTableOfAnnouncedLengths) {
  struct Case {
    std::string name;
    std::uint32_t announced;
    std::size_t sent;  // payload bytes actually sent before the peer closes
    std::string error; // empty: the payload comes back whole
  };
  const std::vector<Case> cases = {
      {"empty frame", 0, 0, ""},
      {"one byte", 1, 1, ""},
      {"exactly 1 MiB", 1 << 20, 1 << 20, ""},
      {"1 MiB + 1 (grows once)", (1 << 20) + 1, (1 << 20) + 1, ""},
      {"5 MiB + 3 (grows three times)", 5 * (1 << 20) + 3, 5 * (1 << 20) + 3, ""},
      {"exactly the limit", kMaxFramePayload, kMaxFramePayload, ""},
      {"one above the limit", kMaxFramePayload + 1, 0, "frame grande demais (33554433 bytes)"},
      {"largest length field", 0xffffffffu, 0, "frame grande demais (4294967295 bytes)"},
      {"stream ends mid-payload", 100, 10, eof_text()},
      {"32 MiB announced, few bytes sent", kMaxFramePayload, 3, eof_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Bytes raw = header_of(c.announced);
    const Bytes payload = pattern(c.sent);
    raw.insert(raw.end(), payload.begin(), payload.end());
    auto result = read_after(raw, /*close_after=*/true);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result->size(), payload.size());
      EXPECT_TRUE(*result == payload);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.error);
    }
  }
}

TEST_F(RelayFrames, TooLargeLengthReadsNothingOfThePayload) {
  Bytes raw = header_of(kMaxFramePayload + 1);
  raw.push_back(0xAA);
  auto result = read_after(raw, false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "frame grande demais (33554433 bytes)");
  // The byte after the header is still unread on our side.
  std::uint8_t next = 0;
  asio::read(socket_of(connection->reader), asio::buffer(&next, 1));
  EXPECT_EQ(next, 0xAA);
}

TEST_F(RelayFrames, StreamEndsInsideTheLengthField) {
  for (std::size_t cut : {0u, 1u, 3u}) {
    SCOPED_TRACE(cut);
    SetUp();
    Bytes raw = header_of(8);
    raw.resize(cut);
    auto result = read_after(raw, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, eof_text());
  }
}

TEST_F(RelayFrames, WrittenFramesReadBackInOrder) {
  const std::vector<Bytes> payloads = {{}, {1, 2, 3}, pattern(70000), {}, pattern(3 * (1 << 20) + 17)};
  auto writer = [&]() -> asio::awaitable<bool> {
    for (const auto& p : payloads) {
      if (!(co_await write_frame(connection->writer, p)).ok()) co_return false;
    }
    co_return true;
  };
  // The raw peer must see exactly length + payload for each.
  std::vector<std::pair<Bytes, Bytes>> seen;
  std::thread reader([&] {
    for (const auto& p : payloads) {
      Bytes header(4), body(p.size());
      asio::read(*peer, asio::buffer(header));
      asio::read(*peer, asio::buffer(body));
      seen.emplace_back(std::move(header), std::move(body));
    }
  });
  auto [written] = run_all(io, 10s, writer());
  reader.join();
  ASSERT_TRUE(written.value_or(false));
  ASSERT_EQ(seen.size(), payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_EQ(seen[i].first, header_of(static_cast<std::uint32_t>(payloads[i].size())));
    EXPECT_TRUE(seen[i].second == payloads[i]);
  }
}

TEST_F(RelayFrames, HalvesWorkAtTheSameTime) {
  // Our reader waits for a frame while our writer sends one; the peer echoes it back.
  const Bytes payload = pattern(200000);
  auto reader = [&]() -> asio::awaitable<Result<Bytes>> { co_return co_await read_frame(connection->reader); };
  auto writer = [&]() -> asio::awaitable<bool> { co_return (co_await write_frame(connection->writer, payload)).ok(); };
  std::thread echo([&] {
    Bytes raw(4 + payload.size());
    asio::read(*peer, asio::buffer(raw));
    asio::write(*peer, asio::buffer(raw));
  });
  auto [read, written] = run_all(io, 10s, reader(), writer());
  echo.join();
  ASSERT_TRUE(read.has_value() && read->ok());
  EXPECT_TRUE(read->value() == payload);
  EXPECT_TRUE(written.value_or(false));
}

TEST_F(RelayFrames, WriteToAClosedPeerFails) {
  peer->close();
  const Bytes payload = pattern(1 << 20);
  auto writer = [&]() -> asio::awaitable<Status> {
    // The first writes may still land in the socket buffer; keep going until the reset shows.
    for (int i = 0; i < 64; ++i) {
      auto status = co_await write_frame(connection->writer, payload);
      if (!status.ok()) co_return status;
    }
    co_return Status{};
  };
  auto result = run_one(io, writer());
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok());
}

}  // namespace
}  // namespace zr::session
