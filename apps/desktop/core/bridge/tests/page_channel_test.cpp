#include "zr/bridge/page_channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace zr::bridge {
namespace {

namespace asio = boost::asio;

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

}  // namespace
}  // namespace zr::bridge
