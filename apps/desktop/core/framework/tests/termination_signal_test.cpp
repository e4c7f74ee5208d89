// The process plug-in and the termination signals, in processes of the signal probe.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"

namespace zr::framework {
namespace {

using namespace std::chrono_literals;
using single_instance::testing::ChildProcess;

// Reads the probe's lines up to `wanted` (log lines come between); all of them, `wanted` last
// when it came.
std::vector<std::string> lines_up_to(ChildProcess& probe, const std::string& wanted) {
  std::vector<std::string> lines;
  for (;;) {
    lines.push_back(probe.line());
    if (lines.back() == wanted || lines.back() == "<none>") return lines;
  }
}

bool has_line_with(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TerminationSignals, EachEndsTheRunWithCodeZeroAndALogLine) {
  const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    ChildProcess probe(ZR_SIGNAL_PROBE, {});
    ASSERT_EQ(lines_up_to(probe, "ready").back(), "ready");
    probe.signal(number);
    const auto lines = lines_up_to(probe, "exit 0");
    EXPECT_EQ(lines.back(), "exit 0");
    EXPECT_TRUE(has_line_with(lines, std::string("sinal ") + name + " recebido: o programa encerra"));
    EXPECT_EQ(probe.wait_exit(), 0);
  }
}

// The first signal starts the quit; while the orderly stop still runs (here it would take a
// minute), a second one ends the process at once.
TEST(TerminationSignals, ASecondSignalEndsTheProcessAtOnce) {
  for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(second);
    ChildProcess probe(ZR_SIGNAL_PROBE, {"--slow-stop"});
    ASSERT_EQ(lines_up_to(probe, "ready").back(), "ready");
    probe.signal(SIGTERM);
    ASSERT_EQ(lines_up_to(probe, "stopping").back(), "stopping");
    probe.signal(second);
    EXPECT_FALSE(probe.wait_exit(10s).has_value());  // not an exit of its own
    EXPECT_EQ(probe.killed_by(), second);
  }
}

// Started with SIGHUP ignored (nohup), the program keeps it ignored: a hang-up does not end it,
// the other signals still do.
TEST(TerminationSignals, ASignalIgnoredAtStartStaysIgnored) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);
  ChildProcess probe(ZR_SIGNAL_PROBE, {});  // the child inherits the ignored signal
  ::sigaction(SIGHUP, &previous, nullptr);
  ASSERT_EQ(lines_up_to(probe, "ready").back(), "ready");
  probe.signal(SIGHUP);
  // Time for a hang-up that were watched to be handled first: this can only miss a fault.
  EXPECT_FALSE(probe.wait_exit(300ms).has_value());
  probe.signal(SIGTERM);
  const auto lines = lines_up_to(probe, "exit 0");
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_TRUE(has_line_with(lines, "sinal SIGTERM recebido"));
  EXPECT_FALSE(has_line_with(lines, "SIGHUP"));
  EXPECT_EQ(probe.wait_exit(), 0);
}

}  // namespace
}  // namespace zr::framework
