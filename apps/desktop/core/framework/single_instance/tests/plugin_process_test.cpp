// The plug-in inside the application, with several processes of the test program.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "loop_support.hpp"

namespace zr::framework::single_instance {
namespace {

using testing::ChildProcess;
using testing::TempFolder;

// Runs the application probe with a private XDG_RUNTIME_DIR, so its lock and socket stay out of
// the session's real runtime folder and every start in a test meets the same instance folder.
class PluginProcessTest : public ::testing::Test {
 protected:
  // A runtime folder that others can write to is not accepted, and the instance folder would then
  // fall back to the temporary directory.
  void SetUp() override { ::chmod(runtime_.path().c_str(), 0700); }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> args, const std::filesystem::path& cwd = "/") {
    return std::make_unique<ChildProcess>(ZR_SINGLE_INSTANCE_APP_PROBE, args, cwd,
                                          std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime_.path()}});
  }
  static std::string primary(const ChildProcess& process) { return "primary " + std::to_string(process.pid()); }

  TempFolder runtime_;
  TempFolder cwd_;
};

TEST_F(PluginProcessTest, ASecondStartReachesTheFirstsCallbackAndExitsZero) {
  auto first = start({});
  ASSERT_EQ(first->line(), primary(*first));

  auto second = start({"--minimized"}, cwd_.path());
  // "exit 0" in place of a "primary" line: the plug-in ended this start, and the exit code came
  // back as an ordinary result.
  EXPECT_EQ(second->line(), "exit 0");
  EXPECT_EQ(second->wait_exit(), 0);
  // The first instance's callback gets the second one's working folder and arguments, not its own.
  EXPECT_EQ(first->line(), "second " + cwd_.path().string() + "|--minimized");

  first->signal(SIGTERM);
  EXPECT_EQ(first->line(), "exit 0");
  EXPECT_EQ(first->wait_exit(), 0);
}

TEST_F(PluginProcessTest, AfterTheFirstWasKilledTheNextStartIsTheFirst) {
  auto crashed = start({});
  ASSERT_EQ(crashed->line(), primary(*crashed));
  crashed->signal(SIGKILL);
  // Waits until the killed process is gone; otherwise the next start could still find its lock
  // held.
  crashed->wait_exit();
  auto next = start({});
  EXPECT_EQ(next->line(), primary(*next));
  auto later = start({"x"});
  EXPECT_EQ(later->wait_exit(), 0);
  EXPECT_EQ(next->line(), "second /|x");
}

TEST_F(PluginProcessTest, AnUnsafeInstanceFolderEndsTheStartWithAnError) {
  // No runtime folder, and our fallback folder already exists open to everyone.
  TempFolder temp;
  // Has to be the very name the plug-in derives, identifier then uid, or it would create a private
  // folder of its own and start normally.
  const auto folder = temp.path() / ("com.example.zr-test-" + std::to_string(::getuid()));
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ::chmod(folder.c_str(), 0777);
  // TMPDIR moves the fallback into `temp`, where the open folder is waiting.
  ChildProcess refused(ZR_SINGLE_INSTANCE_APP_PROBE, {}, "/",
                       {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temp.path().string()}});
  // The plug-ins start with the build, so the build is what fails.
  EXPECT_TRUE(
      refused.line().starts_with("error falha ao iniciar o plug-in single-instance: pasta de execução insegura"));
  // The refused start ends with its own exit code instead of carrying on without the instance
  // check.
  EXPECT_EQ(refused.wait_exit(), 1);
}

}  // namespace
}  // namespace zr::framework::single_instance
