#include "zr/base/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zr {
namespace {

TEST(Log, OneLoggerPerTargetWithDefaultInfoLevel) {
  auto a = log::get(log::kSession);
  auto b = log::get(log::kSession);
  auto c = log::get(log::kSignal);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->name(), "zavel_remote_lib::session");
  if (std::getenv("SPDLOG_LEVEL") == nullptr) {
    EXPECT_EQ(a->level(), spdlog::level::info);
  }
}


// Logging is set up once per process, so each setup runs in a fresh one: a "threadsafe" death
// test re-executes this binary for its statement. The statement sends its standard output to
// a file, sets logging up as the program does, logs, and reports what reached the file on
// standard error, where the test reads it.
[[noreturn]] void log_as_the_program(const char* level, const char* no_color) {
  level ? ::setenv("SPDLOG_LEVEL", level, 1) : ::unsetenv("SPDLOG_LEVEL");
  no_color ? ::setenv("NO_COLOR", no_color, 1) : ::unsetenv("NO_COLOR");
  char path[] = "/tmp/zr-log-XXXXXX";
  const int fd = ::mkstemp(path);
  std::fflush(stdout);
  ::dup2(fd, 1);
  log::init(log::Setup{log::Output::standard_output, log::Colour::always});
  log::get("zavel_remote_lib")->debug("detalhe");
  log::get("zavel_remote_lib")->info("pronto");
  spdlog::warn("de uma biblioteca");
  spdlog::shutdown();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path);
  const std::string out = text.str();
  const auto has = [&](const char* part) { return out.find(part) != std::string::npos ? 1 : 0; };
  std::fprintf(stderr, "target=%d library=%d debug=%d colour=%d\n", has("zavel_remote_lib: pronto"),
               has(": de uma biblioteca"), has("detalhe"), has("\x1b["));
  std::exit(0);
}

TEST(Log, TheProgramsSetupWritesToStandardOutputWithItsFilterAndColour) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* level;     // SPDLOG_LEVEL, nullptr: unset
    const char* no_color;  // NO_COLOR, nullptr: unset
    const char* seen;
  };
  const Row rows[] = {
      {nullptr, nullptr, "target=1 library=1 debug=0 colour=1"},
      {"debug", nullptr, "target=1 library=1 debug=1 colour=1"},
      {"não é um nível", nullptr, "target=1 library=1 debug=0 colour=1"},  // does not parse: "info"
      {"info", "", "target=1 library=1 debug=0 colour=1"},                 // empty NO_COLOR keeps colour
      {"info", "1", "target=1 library=1 debug=0 colour=0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.level ? row.level : "(unset)") + " / " + (row.no_color ? row.no_color : "(unset)"));
    EXPECT_EXIT(log_as_the_program(row.level, row.no_color), ::testing::ExitedWithCode(0), row.seen);
  }
}

}  // namespace
}  // namespace zr
