#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "zr/session/host/capture_channel.hpp"

namespace zr::session {
namespace {

namespace asio = boost::asio;
namespace host = protocol::host;
using namespace std::chrono_literals;

protocol::HostMsg cursor(int x) { return host::Cursor{x, 0, true}; }

TEST(CaptureChannel, ReportsFreePlacesAndRefusesWhenFull) {
  asio::io_context io;
  auto [sender, receiver] = make_capture_channel(io.get_executor(), 3);
  EXPECT_EQ(sender.free_places(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto msg = cursor(i);
    EXPECT_EQ(sender.try_send(msg), SendOutcome::sent);
  }
  EXPECT_EQ(sender.free_places(), 0u);
  auto extra = cursor(9);
  EXPECT_EQ(sender.try_send(extra), SendOutcome::full);
  EXPECT_EQ(extra, cursor(9)) << "a refused message stays with the sender";

  auto first = receiver.try_receive();
  ASSERT_TRUE(first.msg);
  EXPECT_EQ(*first.msg, cursor(0));
  EXPECT_EQ(sender.free_places(), 1u);
}

TEST(CaptureChannel, TheGaugeReadsTheFillWithoutKeepingTheChannel) {
  asio::io_context io;
  std::optional<CaptureChannelGauge> gauge;
  {
    auto [sender, receiver] = make_capture_channel(io.get_executor(), 4);
    gauge = receiver.gauge();
    EXPECT_EQ(gauge->capacity(), 4u);
    for (int i = 0; i < 3; ++i) {
      auto msg = cursor(i);
      ASSERT_EQ(sender.try_send(msg), SendOutcome::sent);
    }
    ASSERT_TRUE(receiver.try_receive().msg);
    EXPECT_EQ(gauge->queued(), 2u);
    EXPECT_EQ(gauge->taken(), 1u);
  }
  // Both ends gone: the channel (and its executor's objects) went with them.
  EXPECT_EQ(gauge->queued(), std::nullopt);
  EXPECT_EQ(gauge->taken(), std::nullopt);
}

TEST(CaptureChannel, ReceiverSeesTheSendersEndOnlyAfterTheQueueDrains) {
  asio::io_context io;
  auto channel = make_capture_channel(io.get_executor());
  {
    CaptureSender sender = std::move(channel.sender);
    auto msg = cursor(1);
    ASSERT_EQ(sender.try_send(msg), SendOutcome::sent);
  }
  EXPECT_TRUE(channel.receiver.ready());
  auto got = channel.receiver.try_receive();
  ASSERT_TRUE(got.msg);
  EXPECT_FALSE(got.senders_gone);
  auto end = channel.receiver.try_receive();
  EXPECT_FALSE(end.msg);
  EXPECT_TRUE(end.senders_gone);
}

TEST(CaptureChannel, SenderSeesTheReceiverGone) {
  asio::io_context io;
  auto channel = make_capture_channel(io.get_executor(), 2);
  auto msg = cursor(1);
  ASSERT_EQ(channel.sender.try_send(msg), SendOutcome::sent);
  { CaptureReceiver gone = std::move(channel.receiver); }
  auto next = cursor(2);
  EXPECT_EQ(channel.sender.free_places(), 2u) << "room is reported so the next send finds out";
  EXPECT_EQ(channel.sender.try_send(next), SendOutcome::closed);
}

TEST(CaptureChannel, AwaitedReceiveGetsMessagesFromAnotherThreadInOrderThenTheEnd) {
  asio::io_context io;
  auto channel = make_capture_channel(io.get_executor(), 4);
  std::vector<protocol::HostMsg> received;
  bool ended = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          auto msg = co_await channel.receiver.receive();
          if (!msg) break;
          received.push_back(std::move(*msg));
        }
        ended = true;
      },
      asio::detached);
  std::thread producer([sender = std::move(channel.sender)]() mutable {
    for (int i = 0; i < 200; ++i) {
      auto msg = cursor(i);
      while (sender.try_send(msg) == SendOutcome::full) std::this_thread::sleep_for(50us);
    }
  });
  io.run_for(10s);
  producer.join();
  ASSERT_TRUE(ended);
  ASSERT_EQ(received.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(received[i], cursor(i));
}

TEST(CaptureChannel, WaitRacedWithATimerLosesNothing) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context io;
  auto channel = make_capture_channel(io.get_executor(), 64);
  int wakes = 0;
  std::vector<protocol::HostMsg> received;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io);
        for (;;) {
          timer.expires_after(1ms);
          co_await (channel.receiver.wait_ready() || timer.async_wait(asio::use_awaitable));
          ++wakes;
          auto got = channel.receiver.try_receive();
          if (got.msg) received.push_back(std::move(*got.msg));
          if (got.senders_gone) break;
        }
      },
      asio::detached);
  std::thread producer([sender = std::move(channel.sender)]() mutable {
    for (int i = 0; i < 100; ++i) {
      auto msg = cursor(i);
      while (sender.try_send(msg) == SendOutcome::full) std::this_thread::sleep_for(50us);
      if (i % 10 == 0) std::this_thread::sleep_for(2ms);
    }
  });
  io.run_for(10s);
  producer.join();
  ASSERT_EQ(received.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(received[i], cursor(i));
}

}  // namespace
}  // namespace zr::session
