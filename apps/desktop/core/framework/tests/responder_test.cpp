/*
 * Holds Responder to one answer per call, first alone with a sink that collects what it delivers,
 * then behind a running application whose handler answers in awkward ways. Destruction is part of
 * the contract: a responder that goes away unanswered delivers a rejection. That is why the first
 * tests close a block around the responder before they look at the answers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/post.hpp>

#include "running_app.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;

struct Delivered {
  std::mutex mutex;
  std::vector<std::pair<bool, std::string>> answers;
  std::function<void(bool, std::string)> sink() {
    // Captures this, so a Delivered must outlive the responders that use its sink; the tests
    // declare it before them.
    return [this](bool ok, std::string text) {
      std::lock_guard lock(mutex);
      answers.emplace_back(ok, std::move(text));
    };
  }
};

TEST(Responder, TheFirstAnswerWinsAndAnUnansweredOneIsRejected) {
  Delivered delivered;
  {
    Responder responder(delivered.sink());
    responder.resolve("1");
    responder.reject_text("tarde");
    responder.resolve("2");
    EXPECT_TRUE(responder.answered());
  }
  { Responder dropped(delivered.sink()); }
  {
    Responder text(delivered.sink());
    // reject_text takes plain text and delivers it as a JSON string, quoted and escaped, while
    // resolve passes its text on unchanged.
    text.reject_text("a \"senha\"\n");
  }
  EXPECT_EQ(delivered.answers, (std::vector<std::pair<bool, std::string>>{
                                   {true, "1"},
                                   {false, "\"o comando terminou sem resposta\""},
                                   {false, "\"a \\\"senha\\\"\\n\""},
                               }));
}

TEST(Responder, ManyThreadsAnswerOnce) {
  Delivered delivered;
  {
    Responder responder(delivered.sink());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Four threads resolve and four reject. Which one wins is open, so only the number of
      // answers is checked.
      threads.emplace_back([&, i] { i % 2 ? responder.resolve(std::to_string(i)) : responder.reject_text("x"); });
    }
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(delivered.answers.size(), 1u);
}

// Commands that answer late, twice, never, or throw: the page gets exactly one reply each.
bool awkward_commands(AppHandle app, CommandCall& call) {
  if (call.name == "later") {
    // The copied shared pointer keeps the responder alive after the handler returns; without it
    // the call would be rejected as unanswered.
    boost::asio::post(app.executor(), [responder = call.responder] { responder->resolve("\"tarde\""); });
  } else if (call.name == "twice") {
    call.responder->resolve("1");
    call.responder->resolve("2");
  } else if (call.name == "never") {
    // Keeps nothing: the call's responder goes with the call.
  } else if (call.name == "throws") {
    throw std::runtime_error("boom");
  } else if (call.name == "answers_then_throws") {
    call.responder->resolve("true");
    throw std::runtime_error("boom");
  } else if (call.name == "answers_but_false") {
    call.responder->resolve("3");
    // False alone would make this an unknown command, but the answer already given stands and the
    // page gets 3.
    return false;
  } else {
    return false;
  }
  return true;
}

TEST(Responder, EveryCallGetsExactlyOneReply) {
  RunningApp app(std::move(Builder().invoke_handler(awkward_commands)));
  ASSERT_TRUE(app.ready());
  const std::pair<std::string, std::string> cases[] = {
      {"later", R"({"id":1,"ok":true,"value":"tarde"})"},
      {"twice", R"({"id":1,"ok":true,"value":1})"},
      {"never", R"({"id":1,"ok":false,"error":"o comando terminou sem resposta"})"},
      {"throws", R"({"id":1,"ok":false,"error":"falha interna no comando throws"})"},
      {"answers_then_throws", R"({"id":1,"ok":true,"value":true})"},
      {"answers_but_false", R"({"id":1,"ok":true,"value":3})"},
  };
  for (const auto& [cmd, reply] : cases) {
    auto replies = app.send("main", R"({"id":1,"cmd":")" + cmd + R"("})");
    EXPECT_EQ(replies->first().value_or("<none>"), reply) << cmd;
    // A second reply could start on a runtime thread and then cross to the main thread, so each
    // gets a turn, in that order, before the count is read.
    testing::on_runtime(app.handle(), [] {});
    app.on_main([] {});
    EXPECT_EQ(replies->count(), 1u) << cmd;
    EXPECT_EQ(replies->off_main_thread(), 0) << cmd;
  }
}

TEST(Responder, ACallKeptPastTheEndIsNotAnsweredIntoAStoppedBackend) {
  // Declared before the application, so it outlives the handler that holds it by reference.
  std::shared_ptr<Responder> kept;
  RunningApp app(std::move(Builder().invoke_handler([&](AppHandle, CommandCall& call) {
    kept = call.responder;
    return true;
  })));
  ASSERT_TRUE(app.ready());
  auto replies = app.send("main", R"({"id":1,"cmd":"slow"})");
  app.handle().exit(0);
  // wait_exit also joins the main thread, so the answer below comes after run() has returned.
  ASSERT_EQ(app.wait_exit(), 0);
  kept->resolve("null");
  kept.reset();
  // Neither the late answer nor the release of the responder produced a reply.
  EXPECT_EQ(replies->count(), 0u);
}

}  // namespace
}  // namespace zr::framework
