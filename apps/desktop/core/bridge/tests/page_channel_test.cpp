#include "zr/bridge/page_channel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

namespace zr::bridge {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

// Runs `body` as a coroutine on a fresh io_context until it finishes.
template <typename F>
void run(F body) {
  asio::io_context io;
  auto done = asio::co_spawn(io, body(io.get_executor()), asio::use_future);
  io.run();
  done.get();
}

TEST(PageChannel, QueuedValuesThenEndWhenEverySenderIsGone) {
  run([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<PageMessage>(ex);
    PageOutSender copy = sender;
    // Unbounded: many sends complete without anyone receiving.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(sender.send(PageMessage::text(std::to_string(i))));
    EXPECT_TRUE(copy.send(PageMessage::binary("last")));
    sender.reset();
    for (int i = 0; i < 1000; ++i) {
      auto m = co_await receiver.receive();
      EXPECT_TRUE(m && m->data == std::to_string(i));
    }
    copy = PageOutSender{};  // the last copy goes while a value is still queued
    auto last = co_await receiver.receive();
    EXPECT_TRUE(last && *last == PageMessage::binary("last"));
    EXPECT_FALSE(co_await receiver.receive());
    EXPECT_FALSE(co_await receiver.receive());  // and stays ended
  });
}

TEST(PageChannel, SendFailsOnceTheReceiverIsGone) {
  run([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<std::string>(ex);
    EXPECT_TRUE(sender.send("a"));
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send("b"));
    EXPECT_FALSE(PageInSender{}.send("c"));
    co_return;
  });
}

// A message's credit lives exactly as long as the message: taken and destroyed by the
// receiver, refused by a channel without a receiver, or queued when the receiver goes while
// senders remain (the queue must not wait for the last sender to free them).
TEST(PageChannel, CreditsReturnWhenTheirMessagesAreDestroyed) {
  run([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto credited = [](std::string body, std::weak_ptr<void>& watch) {
      PageMessage m = PageMessage::text(std::move(body));
      m.credit = std::make_shared<int>(0);
      watch = m.credit;
      return m;
    };
    auto [sender, receiver] = make_channel<PageMessage>(ex);
    std::weak_ptr<void> first, second, third, refused;
    EXPECT_TRUE(sender.send(credited("a", first)));
    EXPECT_TRUE(sender.send(credited("b", second)));
    EXPECT_TRUE(sender.send(credited("c", third)));
    EXPECT_FALSE(first.expired());

    {
      auto got = co_await receiver.receive();
      EXPECT_TRUE(got && *got == PageMessage::text("a"));  // the credit is no part of the content
      EXPECT_FALSE(first.expired());
    }
    EXPECT_TRUE(first.expired());

    { auto gone = std::move(receiver); }
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(third.expired());
    EXPECT_FALSE(sender.send(credited("d", refused)));
    EXPECT_TRUE(refused.expired());
  });
}

TEST(PageChannel, WaitingReceiverWakesOnSendAndOnEnd) {
  asio::io_context io;
  auto [sender, receiver] = make_channel<std::string>(io.get_executor());
  std::vector<std::optional<std::string>> got;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 2; ++i) got.push_back(co_await receiver.receive());
  }, asio::detached);
  io.poll();
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(sender.send("x"));
  io.poll();
  sender.reset();
  io.run();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "x");
  EXPECT_FALSE(got[1]);
}

// A receive that loses a race leaves the channel as it was: later sends are queued and the next
// receive gets them (no channel state is left behind by the cancelled wait).
TEST(PageChannel, ACancelledWaitLeavesTheChannelAsItWas) {
  run([](asio::any_io_executor ex) -> asio::awaitable<void> {
    auto [sender, receiver] = make_channel<std::string>(ex);
    for (int round = 0; round < 20; ++round) {
      asio::steady_timer timer(ex, 1ms);
      auto raced = co_await (receiver.receive() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
      EXPECT_EQ(raced.index(), 1u);
      const std::string value = "v" + std::to_string(round);
      EXPECT_TRUE(sender.send(value));
      EXPECT_EQ(co_await receiver.receive(), value);
    }
  });
}

// Senders on several threads while the receiver's every wait races a short timer on a strand:
// whatever was handed to a wait that then lost its race still arrives, nothing twice, each
// sender's values in the order sent, and the end after all of them.
TEST(PageChannel, ValuesSurviveRacedWaitsWhileThreadsSend) {
  constexpr int kSenders = 4;
  constexpr int kEach = 2000;
  asio::io_context io;
  auto [sender, receiver] = make_channel<std::pair<int, int>>(io.get_executor());
  std::vector<std::vector<int>> got(kSenders);
  std::array<std::atomic<int>, kSenders> taken{};
  std::atomic<int> cancelled{0};
  bool ended = false;

  // The value is stored where the race cannot drop it.
  auto next = [](ChannelReceiver<std::pair<int, int>>& r, std::optional<std::pair<int, int>>& out,
                 bool& arrived) -> asio::awaitable<void> {
    auto value = co_await r.receive();
    auto state = co_await asio::this_coro::cancellation_state;
    if (!value && state.cancelled() != asio::cancellation_type::none) co_return;
    out = std::move(value);
    arrived = true;
  };
  auto done = asio::co_spawn(asio::make_strand(io), [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
      std::optional<std::pair<int, int>> value;
      bool arrived = false;
      timer.expires_after(std::chrono::microseconds(50));
      co_await (next(receiver, value, arrived) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (!arrived) {
        ++cancelled;
        continue;
      }
      if (!value) break;
      got[value->first].push_back(value->second);
      ++taken[value->first];
    }
    ended = true;
  }, asio::use_future);

  std::vector<std::thread> runners;
  for (int i = 0; i < 2; ++i) runners.emplace_back([&] { io.run(); });
  {
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([s, copy = sender, &taken] {
        for (int i = 0; i < kEach; ++i) {
          EXPECT_TRUE(copy.send({s, i}));
          if (i % 100 != 99) continue;
          // Once the receiver has caught up, a pause longer than its limit, so its waits also
          // lose races.
          for (int spin = 0; spin < 5000 && taken[s] <= i; ++spin) std::this_thread::sleep_for(100us);
          std::this_thread::sleep_for(1ms);
        }
      });
    }
    for (auto& t : senders) t.join();
  }
  // Everything taken, the receiver's waits now lose their races for sure before the end.
  for (int spin = 0; spin < 50'000; ++spin) {
    bool all = true;
    for (const auto& t : taken) all = all && t == kEach;
    if (all && cancelled > 0) break;
    std::this_thread::sleep_for(100us);
  }
  sender.reset();
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  done.get();
  for (auto& t : runners) t.join();

  EXPECT_TRUE(ended);
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(got[s].size(), static_cast<std::size_t>(kEach)) << "sender " << s;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[s][i], i) << "sender " << s;
  }
  EXPECT_GT(cancelled.load(), 0) << "no wait lost a race; the test proved nothing";
}

// The runtime goes away while tasks wait on page channels (an application quitting with pages
// and sessions open). Each task, and each end it holds, is destroyed without being resumed;
// nothing touches a freed or half-torn channel, and an end left outside the runtime still works.
struct Teardown {
  const char* name;
  // Spawns the waiting tasks on `io`; `outside` receives ends the test keeps past the runtime.
  std::function<void(asio::io_context& io, std::vector<std::function<void()>>& outside)> start;
};

// Marks its task's frame as destroyed.
struct FrameWatch {
  std::shared_ptr<bool> gone = std::make_shared<bool>(false);
  ~FrameWatch() { *gone = true; }
};

asio::awaitable<void> wait_on(PageInReceiver receiver, std::shared_ptr<bool> gone) {
  FrameWatch watch{std::move(gone)};
  while (co_await receiver.receive()) {
  }
}

asio::awaitable<void> hold_until_timer(PageInSender sender, std::shared_ptr<bool> gone) {
  FrameWatch watch{std::move(gone)};
  asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
  sender.send("never");
}

asio::awaitable<void> hold_until_receive(PageInSender sender, PageInReceiver receiver, std::shared_ptr<bool> gone) {
  FrameWatch watch{std::move(gone)};
  co_await receiver.receive();
  sender.send("never");
}

TEST(PageChannel, TheRuntimeGoesWhileTasksWait) {
  const Teardown cases[] = {
      {"a receive waits, its sender outside",
       [](asio::io_context& io, std::vector<std::function<void()>>& outside) {
         auto [sender, receiver] = make_channel<std::string>(io.get_executor());
         asio::co_spawn(io, wait_on(std::move(receiver), std::make_shared<bool>()), asio::detached);
         outside.push_back([sender] {
           // The receiver went with its task.
           EXPECT_FALSE(sender.send("late"));
         });
       }},
      {"a receive waits, its sender in a task on a timer (timer first)",
       [](asio::io_context& io, std::vector<std::function<void()>>&) {
         auto [sender, receiver] = make_channel<std::string>(io.get_executor());
         asio::co_spawn(io, hold_until_timer(std::move(sender), std::make_shared<bool>()), asio::detached);
         io.poll();
         asio::co_spawn(io, wait_on(std::move(receiver), std::make_shared<bool>()), asio::detached);
       }},
      {"a receive waits, its sender in a task on a timer (receive first)",
       [](asio::io_context& io, std::vector<std::function<void()>>&) {
         auto [sender, receiver] = make_channel<std::string>(io.get_executor());
         asio::co_spawn(io, wait_on(std::move(receiver), std::make_shared<bool>()), asio::detached);
         io.poll();
         asio::co_spawn(io, hold_until_timer(std::move(sender), std::make_shared<bool>()), asio::detached);
       }},
      {"two tasks each wait on the channel the other one sends on",
       [](asio::io_context& io, std::vector<std::function<void()>>&) {
         auto [a_sender, a_receiver] = make_channel<std::string>(io.get_executor());
         auto [b_sender, b_receiver] = make_channel<std::string>(io.get_executor());
         asio::co_spawn(io, hold_until_receive(std::move(a_sender), std::move(b_receiver), std::make_shared<bool>()),
                        asio::detached);
         asio::co_spawn(io, hold_until_receive(std::move(b_sender), std::move(a_receiver), std::make_shared<bool>()),
                        asio::detached);
       }},
      {"a receive on a strand waits, queued values and a sender outside",
       [](asio::io_context& io, std::vector<std::function<void()>>& outside) {
         auto [sender, receiver] = make_channel<std::string>(io.get_executor());
         asio::co_spawn(asio::make_strand(io), wait_on(std::move(receiver), std::make_shared<bool>()), asio::detached);
         io.poll();
         outside.push_back([sender] { sender.send("after"); });
       }},
  };
  for (const Teardown& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::function<void()>> outside;
    {
      asio::io_context io;
      c.start(io, outside);
      io.poll();
    }
    for (auto& use : outside) use();
  }
}

// The same with the watchers kept: every waiting task's frame is destroyed with the runtime, so
// none of them (nor what they hold) is left behind in a cycle with its channel.
TEST(PageChannel, EveryWaitingTaskIsDestroyedWithTheRuntime) {
  auto waiting = std::make_shared<bool>(false), holding = std::make_shared<bool>(false);
  std::optional<PageInSender> outside;
  {
    asio::io_context io;
    auto [sender, receiver] = make_channel<std::string>(io.get_executor());
    auto [other_sender, other_receiver] = make_channel<std::string>(io.get_executor());
    outside = other_sender;
    asio::co_spawn(io, wait_on(std::move(receiver), waiting), asio::detached);
    asio::co_spawn(io, hold_until_receive(std::move(sender), std::move(other_receiver), holding), asio::detached);
    io.poll();
    EXPECT_FALSE(*waiting);
    EXPECT_FALSE(*holding);
  }
  EXPECT_TRUE(*waiting);
  EXPECT_TRUE(*holding);
  EXPECT_FALSE(outside->send("late"));
}

}  // namespace
}  // namespace zr::bridge
