// The cancellation token and the asynchronous locks the session manager is built on.
#include <future>
#include <thread>

#include <boost/asio/use_future.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "manager_test_support.hpp"
#include "zr/session/manager/async_lock.hpp"
#include "zr/session/manager/cancel_token.hpp"

namespace zr::session {
namespace {

using namespace test;
using namespace asio::experimental::awaitable_operators;

TEST(CancelToken, CancellingOneCopyWakesEveryWaiterNowAndLater) {
  asio::io_context io;
  CancelToken token = CancelToken::create(io.get_executor());
  CancelToken copy = token;
  int woken = 0;
  for (int i = 0; i < 3; ++i) {
    asio::co_spawn(io, [&woken, t = (i % 2 ? copy : token)]() -> asio::awaitable<void> {
      co_await t.wait();
      ++woken;
    }, asio::detached);
  }
  io.poll();
  EXPECT_EQ(woken, 0);
  EXPECT_FALSE(copy.cancelled());
  // Cancelled from another thread, as finish_session may be.
  std::thread([copy] { copy.cancel(); }).join();
  io.restart();
  io.poll();
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(token.cancelled());
  EXPECT_TRUE(run_on(io, token.wait()));  // a wait after the fact returns at once
  EXPECT_TRUE(token.same_as(copy));
  EXPECT_FALSE(token.same_as(CancelToken::create(io.get_executor())));
}

TEST(CancelToken, ChildFollowsParentButNotTheOtherWay) {
  asio::io_context io;
  CancelToken parent = CancelToken::create(io.get_executor());
  CancelToken child = parent.child();
  CancelToken other_child = parent.child();
  child.cancel();
  EXPECT_TRUE(child.cancelled());
  EXPECT_FALSE(parent.cancelled());
  EXPECT_FALSE(other_child.cancelled());
  parent.cancel();
  EXPECT_TRUE(other_child.cancelled());
  EXPECT_TRUE(parent.child().cancelled());  // a child of a cancelled token starts cancelled
}

TEST(CancelToken, WaitCanLoseARace) {
  asio::io_context io;
  CancelToken token = CancelToken::create(io.get_executor());
  auto race = [&]() -> asio::awaitable<int> {
    asio::steady_timer timer(io, 5ms);
    auto result = co_await (timer.async_wait(asio::use_awaitable) || token.wait());
    co_return static_cast<int>(result.index());
  };
  auto winner = run_on(io, race());
  ASSERT_TRUE(winner);
  EXPECT_EQ(*winner, 0);
  EXPECT_FALSE(token.cancelled());
}

TEST(CancelToken, SleepEndsWithTheTimeOrTheCancellation) {
  asio::io_context io;
  CancelToken token = CancelToken::create(io.get_executor());
  auto slept = run_on(io, token.sleep_for(5ms));
  ASSERT_TRUE(slept);
  EXPECT_TRUE(*slept);  // the whole time passed

  // Cancelled from another thread long before the hour is up.
  auto long_sleep = asio::co_spawn(io, token.sleep_for(std::chrono::hours(1)), asio::use_future);
  io.restart();
  io.poll();
  std::thread([token] { token.cancel(); }).join();
  io.restart();
  io.run_for(1s);
  ASSERT_EQ(long_sleep.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(long_sleep.get());
  // Already cancelled: no sleep at all, and nothing is left on the context.
  auto again = run_on(io, token.sleep_for(std::chrono::hours(1)));
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  io.restart();
  EXPECT_EQ(io.poll(), 0u);
}

TEST(AsyncLocked, OneHolderAtATimeInArrivalOrder) {
  asio::io_context io;
  AsyncLocked<std::vector<int>> locked(io.get_executor());
  auto first = locked.try_lock();
  ASSERT_TRUE(first);
  EXPECT_FALSE(locked.try_lock());
  for (int i = 1; i <= 3; ++i) {
    asio::co_spawn(io, [&locked, i]() -> asio::awaitable<void> {
      auto guard = co_await locked.lock();
      guard->push_back(i);
    }, asio::detached);
  }
  io.poll();
  EXPECT_TRUE((*first)->empty());
  first->unlock();
  io.restart();
  io.poll();
  auto last = locked.try_lock();
  ASSERT_TRUE(last);
  EXPECT_EQ(**last, (std::vector<int>{1, 2, 3}));
}

TEST(AsyncLocked, CancelledWaiterHoldsNothing) {
  asio::io_context io;
  AsyncLocked<int> locked(io.get_executor());
  auto held = locked.try_lock();
  auto take = [](AsyncLocked<int>& target) -> asio::awaitable<void> {
    auto guard = co_await target.lock();
    *guard = 1;
  };
  auto give_up = [&]() -> asio::awaitable<int> {
    asio::steady_timer timer(io, 5ms);
    auto result = co_await (take(locked) || timer.async_wait(asio::use_awaitable));
    co_return static_cast<int>(result.index());
  };
  auto winner = run_on(io, give_up());
  ASSERT_TRUE(winner);
  EXPECT_EQ(*winner, 1);
  held->unlock();
  auto again = locked.try_lock();
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, 0);
}

}  // namespace
}  // namespace zr::session
