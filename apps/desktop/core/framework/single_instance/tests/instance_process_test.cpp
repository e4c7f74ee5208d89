// Several processes of the test program over the same instance folder.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "loop_support.hpp"

namespace zr::framework::single_instance {
namespace {

using testing::TempFolder;
using namespace std::chrono_literals;

// One run of the test program over `folder`.
class Probe : public testing::ChildProcess {
 public:
  Probe(const std::filesystem::path& folder, std::vector<std::string> args, const std::filesystem::path& cwd = "/")
      : ChildProcess(ZR_SINGLE_INSTANCE_PROBE, with_folder(folder, std::move(args)), cwd) {}

 private:
  // The probe expects its instance folder as the first argument. The handover lines below do not
  // show it, so it is not among the arguments handed over.
  static std::vector<std::string> with_folder(const std::filesystem::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), folder.string());
    return args;
  }
};

// The line a probe prints once it is the first instance. The pid ties it to that process, and
// stays the same when the process restarts by exec.
std::string primary_line(const Probe& probe) { return "primary " + std::to_string(probe.pid()); }

// cwd_ is apart from folder_ and from the default "/", so a handed-over working folder can be
// recognised as the second probe's own.
class InstanceProcessTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  TempFolder cwd_;
};

TEST_F(InstanceProcessTest, ASecondStartHandsOverItsArgumentsAndExitsZero) {
  Probe first(folder_.path(), {});
  // Reading this line before the next start fixes the order; without it either probe could become
  // the first.
  ASSERT_EQ(first.line(), primary_line(first));

  Probe second(folder_.path(), {"--minimized", "dois nomes"}, cwd_.path());
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait_exit(), 0);
  // The working folder comes first, then the arguments, separated by "|". "dois nomes" arrives as
  // one argument despite its space.
  EXPECT_EQ(first.line(), "handover " + cwd_.path().string() + "|--minimized|dois nomes");

  first.signal(SIGTERM);
  EXPECT_EQ(first.line(), "stopped");
  EXPECT_EQ(first.wait_exit(), 0);
  // An orderly stop removes the socket file, unlike the kill in the next test.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "probe.sock"));
}

TEST_F(InstanceProcessTest, AStaleSocketAfterACrashIsReplaced) {
  {
    Probe crashed(folder_.path(), {});
    ASSERT_EQ(crashed.line(), primary_line(crashed));
    // SIGKILL cannot be handled, so no cleanup runs: the kernel drops the lock with the process,
    // but the socket file stays on disk.
    crashed.signal(SIGKILL);
    EXPECT_EQ(crashed.wait_exit(), std::nullopt);  // killed, no exit code
  }
  ASSERT_TRUE(std::filesystem::exists(folder_.path() / "probe.sock"));  // left behind

  Probe next(folder_.path(), {});
  // Being first shows that the lock was free; the handover from `later` shows that a live socket
  // has taken the place of the stale one.
  ASSERT_EQ(next.line(), primary_line(next));
  Probe later(folder_.path(), {"x"});
  EXPECT_EQ(later.line(), "handed-over");
  EXPECT_EQ(later.wait_exit(), 0);
  EXPECT_EQ(next.line(), "handover /|x");
}

// The restarted image finds neither the old lock nor the old socket open, so it becomes the
// first instance again instead of handing over to itself.
TEST_F(InstanceProcessTest, ARestartByExecIsNotTakenForASecondInstance) {
  // With this flag the probe replaces its own image after it receives a handover.
  Probe first(folder_.path(), {"--restart-on-handover"});
  ASSERT_EQ(first.line(), primary_line(first));

  Probe second(folder_.path(), {});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(first.line(), "handover /");
  // Waiting for this second "primary" line also makes sure the new image is up before the third
  // probe starts.
  EXPECT_EQ(first.line(), primary_line(first));  // same process, new image

  Probe third(folder_.path(), {"3"});
  EXPECT_EQ(third.line(), "handed-over");
  EXPECT_EQ(third.wait_exit(), 0);
  EXPECT_EQ(first.line(), "handover /|3");
}

TEST_F(InstanceProcessTest, OfManyStartsAtOnceExactlyOneIsFirst) {
  constexpr int kStarts = 6;
  std::vector<std::unique_ptr<Probe>> probes;
  // All probes are started before any output is read, so they really compete for the lock.
  for (int i = 0; i < kStarts; ++i) probes.push_back(std::make_unique<Probe>(folder_.path(), std::vector<std::string>{std::to_string(i)}));
  int primaries = 0;
  Probe* primary = nullptr;
  for (auto& probe : probes) {
    const std::string first_line = probe->line();
    if (first_line == primary_line(*probe)) {
      ++primaries;
      // The probe is owned through a unique_ptr in the vector, so this pointer stays valid until
      // the test ends.
      primary = probe.get();
    } else {
      EXPECT_EQ(first_line, "handed-over");
      EXPECT_EQ(probe->wait_exit(), 0);
    }
  }
  ASSERT_EQ(primaries, 1);
  // Six starts leave five handovers. Their order is open, so only the common prefix is checked and
  // not the number after it.
  for (int i = 0; i < kStarts - 1; ++i) EXPECT_TRUE(primary->line().starts_with("handover /|"));
}

TEST_F(InstanceProcessTest, SeparateFoldersRunSideBySide) {
  TempFolder other;
  Probe one(folder_.path(), {});
  // Both probes are alive together: the lock belongs to a folder, not to the program.
  Probe two(other.path(), {});
  EXPECT_EQ(one.line(), primary_line(one));
  EXPECT_EQ(two.line(), primary_line(two));
}

}  // namespace
}  // namespace zr::framework::single_instance
