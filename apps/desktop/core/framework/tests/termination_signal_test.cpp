// The process plug-in and the termination signals, in processes of the signal probe.
#include <signal.h>

#include <gtest/gtest.h>

#include "child_process.hpp"

namespace zr::framework {
namespace {

using namespace std::chrono_literals;
using single_instance::testing::ChildProcess;

TEST(TerminationSignals, EachEndsTheRunWithCodeZero) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    ChildProcess probe(ZR_SIGNAL_PROBE, {});
    ASSERT_EQ(probe.line(), "ready");
    probe.signal(number);
    EXPECT_EQ(probe.line(), "exit 0");
    EXPECT_EQ(probe.wait_exit(), 0);
  }
}

// The first signal starts the quit; while the orderly stop still runs (here it would take a
// minute), a second one ends the process at once.
TEST(TerminationSignals, ASecondSignalEndsTheProcessAtOnce) {
  for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(second);
    ChildProcess probe(ZR_SIGNAL_PROBE, {"--slow-stop"});
    ASSERT_EQ(probe.line(), "ready");
    probe.signal(SIGTERM);
    ASSERT_EQ(probe.line(), "stopping");
    probe.signal(second);
    EXPECT_FALSE(probe.wait_exit(10s).has_value());  // not an exit of its own
    EXPECT_EQ(probe.killed_by(), second);
  }
}

}  // namespace
}  // namespace zr::framework
