// Repeated warnings: the first of a kind is written, its repeats within the window are counted
// and summarised in one line when the window ends, on time, by a timer.
#include "zr/base/repeated_warnings.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"

namespace zr::log {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTarget = "zavel_remote_lib::repeats_test";

TEST(RepeatsSummary, Texts) {
  struct Row {
    std::uint64_t repeats;
    std::chrono::milliseconds window;
    const char* text;
  };
  const Row rows[] = {
      {1, 60s, "(mais 1 vez no último minuto)"},
      {9999, 60s, "(mais 9999 vezes no último minuto)"},
      {7, 250ms, "(mais 7 vezes nos últimos 250 ms)"},
  };
  for (const Row& row : rows) EXPECT_EQ(repeats_summary(row.repeats, row.window), row.text);
}

class RepeatedWarningsTest : public ::testing::Test {
 protected:
  RepeatedWarningsTest() : runner_([this] { io_.run(); }) {}
  ~RepeatedWarningsTest() override {
    work_.reset();
    runner_.join();
  }

  // Waits (bounded) until `count` lines have been written; returns them.
  std::vector<std::string> lines(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    std::vector<std::string> texts;
    for (;;) {
      texts.clear();
      for (const auto& line : capture_.lines()) texts.push_back(line.text);
      if (texts.size() >= count || std::chrono::steady_clock::now() >= until) return texts;
      std::this_thread::sleep_for(5ms);
    }
  }

  LogCapture capture_{kTarget};
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  std::thread runner_;
};

TEST_F(RepeatedWarningsTest, AFloodOfOneKindIsOneLineAndOneSummary) {
  RepeatedWarnings warnings(io_.get_executor(), get(kTarget), 300ms);
  for (int i = 0; i < 10'000; ++i) warnings.warn("mensagem inválida", "mensagem inválida: lixo " + std::to_string(i));
  EXPECT_EQ(lines(1), std::vector<std::string>{"mensagem inválida: lixo 0"});
  // The summary comes when the window ends, though nothing more arrives.
  EXPECT_EQ(lines(2), (std::vector<std::string>{"mensagem inválida: lixo 0",
                                                "mensagem inválida (mais 9999 vezes nos últimos 300 ms)"}));

  // The next one opens a new window; a window without repeats ends without a summary.
  warnings.warn("mensagem inválida", "mensagem inválida: outra");
  EXPECT_EQ(lines(3).back(), "mensagem inválida: outra");
  std::this_thread::sleep_for(600ms);
  warnings.warn("mensagem inválida", "mensagem inválida: mais uma");
  EXPECT_EQ(lines(4), (std::vector<std::string>{"mensagem inválida: lixo 0",
                                                "mensagem inválida (mais 9999 vezes nos últimos 300 ms)",
                                                "mensagem inválida: outra", "mensagem inválida: mais uma"}));
}

TEST_F(RepeatedWarningsTest, KindsAreCountedApartAndOpenWindowsAreSummarisedAtTheEnd) {
  {
    RepeatedWarnings warnings(io_.get_executor(), get(kTarget), 60s);
    for (int i = 0; i < 3; ++i) {
      warnings.warn("a", "a " + std::to_string(i));
      warnings.warn("b", "b " + std::to_string(i));
    }
    warnings.warn("a", "a 3");
    EXPECT_EQ(lines(2), (std::vector<std::string>{"a 0", "b 0"}));
  }
  EXPECT_EQ(lines(4), (std::vector<std::string>{"a 0", "b 0", "a (mais 3 vezes no último minuto)",
                                                "b (mais 2 vezes no último minuto)"}));
}

TEST_F(RepeatedWarningsTest, ManyThreadsCountEveryRepeat) {
  {
    RepeatedWarnings warnings(io_.get_executor(), get(kTarget), 60s);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) warnings.warn("x", "x");
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(lines(2), (std::vector<std::string>{"x", "x (mais 3999 vezes no último minuto)"}));
}

}  // namespace
}  // namespace zr::log
