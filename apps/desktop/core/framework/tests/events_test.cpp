/*
 * Follows events from emit to page over the recording backend: a page subscribes with a seam
 * message, a thread or another page emits, and the record shows which texts each window was
 * posted. Delivery happens on the main thread, so the tests call settle() between the last emit
 * and the checks. Without it they could read the record too early.
 */
#include <gtest/gtest.h>

#include <thread>

#include "running_app.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;

// The name goes into the JSON text as it is, so a caller must pass it already escaped.
std::string listen(const std::string& event, int id = 1) {
  return R"({"id":)" + std::to_string(id) + R"(,"cmd":"event.listen","args":{"event":")" + event + R"("}})";
}
std::string unlisten(const std::string& event) {
  return R"({"id":2,"cmd":"event.unlisten","args":{"event":")" + event + R"("}})";
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use handle()
    // without checking ready() again.
    ASSERT_TRUE(app.ready());
    WindowConfig viewer;
    viewer.label = "session-1";
    ASSERT_TRUE(app.handle().open_window(viewer));
  }
  // Waits until everything queued on the main thread so far has run.
  void settle() {
    app.on_main([] {});
  }
  RunningApp app{Builder()};
};

TEST_F(Events, ReachOnlyTheWindowsThatListen) {
  EXPECT_EQ(app.ask("main", listen("server-status")), R"({"id":1,"ok":true,"value":null})");
  // on_runtime returns once both emits are made, so the turn that settle() queues comes behind
  // them.
  testing::on_runtime(app.handle(), [&] {
    app.handle().emit("server-status", R"({"state":"online","relay":null,"message":null})");
    app.handle().emit("session-state", "{}");  // nobody listens: lost
  });
  settle();
  EXPECT_EQ(app.record().posted_to("main"),
            std::vector<std::string>{R"({"event":"server-status","payload":{"state":"online","relay":null,"message":null}})"});
  EXPECT_TRUE(app.record().posted_to("session-1").empty());

  // The viewer listens too, then the main page stops.
  app.ask("session-1", listen("server-status"));
  // ask() waits for the reply, so both subscription changes are in place before the next emit.
  app.ask("main", unlisten("server-status"));
  app.handle().emit("server-status", "null");
  settle();
  EXPECT_EQ(app.record().posted_to("main").size(), 1u);
  EXPECT_EQ(app.record().posted_to("session-1"), std::vector<std::string>{R"({"event":"server-status","payload":null})"});
  EXPECT_EQ(app.record().off_main_thread_calls, 0);
}

TEST_F(Events, ANewDocumentOrAClosedWindowDropsItsSubscriptions) {
  app.ask("main", listen("a"));
  app.ask("session-1", listen("a"));
  app.on_main([&] { app.record().host->on_page_loaded("main"); });
  app.handle().window("session-1")->close();
  app.handle().emit("a", "1");
  settle();
  // FakeBackend records a post even for a closed window, so an empty list shows that nothing was
  // sent at all.
  EXPECT_TRUE(app.record().posted_copy().empty());
  // A new document subscribes afresh.
  app.ask("main", listen("a"));
  app.handle().emit("a", "2");
  settle();
  EXPECT_EQ(app.record().posted_to("main"), std::vector<std::string>{R"({"event":"a","payload":2})"});
}

TEST_F(Events, FromManyThreadsEachThreadsOrderHolds) {
  app.ask("main", listen("tick"));
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        app.handle().emit("tick", R"({"t":)" + std::to_string(t) + R"(,"i":)" + std::to_string(i) + "}");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  settle();
  const auto posted = app.record().posted_to("main");
  ASSERT_EQ(posted.size(), static_cast<std::size_t>(kThreads * kEach));
  // next[t] is the number due from thread t: after 0 and 1 from thread 2 it is 2, and a 3 would
  // fail. Threads may interleave freely.
  std::vector<int> next(kThreads, 0);
  for (const std::string& text : posted) {
    const auto message = nlohmann::json::parse(text);
    const int t = message["payload"]["t"], i = message["payload"]["i"];
    EXPECT_EQ(i, next[t]++) << text;
  }
}

TEST_F(Events, APayloadThatIsNotJsonIsDropped) {
  app.ask("main", listen("x"));
  // None of these is exactly one JSON value. The valid emit afterwards shows that the subscription
  // outlives them.
  for (const char* payload : {"", "{", "undefined", "1 2", "{\"a\":1}}"}) app.handle().emit("x", payload);
  app.handle().emit("x", "[1]");
  settle();
  EXPECT_EQ(app.record().posted_to("main"), std::vector<std::string>{R"({"event":"x","payload":[1]})"});
}

TEST_F(Events, PagesEmitToAllOrToOneTarget) {
  app.ask("main", listen("note"));
  app.ask("session-1", listen("note"));
  EXPECT_EQ(app.ask("main", R"({"id":3,"cmd":"event.emit","args":{"event":"note","payload":{"n":1}}})"),
            R"({"id":3,"ok":true,"value":null})");
  // Without a payload the target gets null. "main" listens to "note" too, but is not the target.
  EXPECT_EQ(app.ask("main", R"({"id":4,"cmd":"event.emit_to","args":{"target":"session-1","event":"note"}})"),
            R"({"id":4,"ok":true,"value":null})");
  settle();
  EXPECT_EQ(app.record().posted_to("main"), std::vector<std::string>{R"({"event":"note","payload":{"n":1}})"});
  EXPECT_EQ(app.record().posted_to("session-1"),
            (std::vector<std::string>{R"({"event":"note","payload":{"n":1}})", R"({"event":"note","payload":null})"}));
}

TEST_F(Events, EventNamesAreWrittenAsJsonStrings) {
  // The backslash belongs to the JSON, so the page subscribes to the three characters a"b, the
  // same name that emit gets below.
  app.ask("main", listen(R"(a\"b)"));
  app.handle().emit("a\"b", "true");
  settle();
  EXPECT_EQ(app.record().posted_to("main"), std::vector<std::string>{R"({"event":"a\"b","payload":true})"});
}

}  // namespace
}  // namespace zr::framework
