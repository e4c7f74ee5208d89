// Several processes of the test program over the same instance folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loop_support.hpp"

extern char** environ;

namespace zr::framework::single_instance {
namespace {

using testing::TempFolder;
using namespace std::chrono_literals;

// One run of the test program, its standard output read line by line.
class Probe {
 public:
  Probe(const std::filesystem::path& folder, std::vector<std::string> args, const std::filesystem::path& cwd = "/") {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> all{ZR_SINGLE_INSTANCE_PROBE, folder.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Probe() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  pid_t pid() const { return pid_; }

  // The next line, or "<none>" when the program printed none in time.
  std::string line(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "<none>";
      char chunk[256];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return "<none>";
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The exit code, or nothing when it did not exit in time (or died by a signal).
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> exit_code_;
};

std::string primary_line(const Probe& probe) { return "primary " + std::to_string(probe.pid()); }

class InstanceProcessTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  TempFolder cwd_;
};

TEST_F(InstanceProcessTest, ASecondStartHandsOverItsArgumentsAndExitsZero) {
  Probe first(folder_.path(), {});
  ASSERT_EQ(first.line(), primary_line(first));

  Probe second(folder_.path(), {"--minimized", "dois nomes"}, cwd_.path());
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(first.line(), "handover " + cwd_.path().string() + "|--minimized|dois nomes");

  first.signal(SIGTERM);
  EXPECT_EQ(first.line(), "stopped");
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "probe.sock"));
}

TEST_F(InstanceProcessTest, AStaleSocketAfterACrashIsReplaced) {
  {
    Probe crashed(folder_.path(), {});
    ASSERT_EQ(crashed.line(), primary_line(crashed));
    crashed.signal(SIGKILL);
    EXPECT_EQ(crashed.wait_exit(), std::nullopt);  // killed, no exit code
  }
  ASSERT_TRUE(std::filesystem::exists(folder_.path() / "probe.sock"));  // left behind

  Probe next(folder_.path(), {});
  ASSERT_EQ(next.line(), primary_line(next));
  Probe later(folder_.path(), {"x"});
  EXPECT_EQ(later.line(), "handed-over");
  EXPECT_EQ(later.wait_exit(), 0);
  EXPECT_EQ(next.line(), "handover /|x");
}

// The restarted image finds neither the old lock nor the old socket open, so it becomes the
// first instance again instead of handing over to itself.
TEST_F(InstanceProcessTest, ARestartByExecIsNotTakenForASecondInstance) {
  Probe first(folder_.path(), {"--restart-on-handover"});
  ASSERT_EQ(first.line(), primary_line(first));

  Probe second(folder_.path(), {});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(first.line(), "handover /");
  EXPECT_EQ(first.line(), primary_line(first));  // same process, new image

  Probe third(folder_.path(), {"3"});
  EXPECT_EQ(third.line(), "handed-over");
  EXPECT_EQ(third.wait_exit(), 0);
  EXPECT_EQ(first.line(), "handover /|3");
}

TEST_F(InstanceProcessTest, OfManyStartsAtOnceExactlyOneIsFirst) {
  constexpr int kStarts = 6;
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < kStarts; ++i) probes.push_back(std::make_unique<Probe>(folder_.path(), std::vector<std::string>{std::to_string(i)}));
  int primaries = 0;
  Probe* primary = nullptr;
  for (auto& probe : probes) {
    const std::string first_line = probe->line();
    if (first_line == primary_line(*probe)) {
      ++primaries;
      primary = probe.get();
    } else {
      EXPECT_EQ(first_line, "handed-over");
      EXPECT_EQ(probe->wait_exit(), 0);
    }
  }
  ASSERT_EQ(primaries, 1);
  for (int i = 0; i < kStarts - 1; ++i) EXPECT_TRUE(primary->line().starts_with("handover /|"));
}

TEST_F(InstanceProcessTest, SeparateFoldersRunSideBySide) {
  TempFolder other;
  Probe one(folder_.path(), {});
  Probe two(other.path(), {});
  EXPECT_EQ(one.line(), primary_line(one));
  EXPECT_EQ(two.line(), primary_line(two));
}

}  // namespace
}  // namespace zr::framework::single_instance
