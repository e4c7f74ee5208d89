/*
 * Checks which folder an instance uses and how the lock and socket paths are built in it.
 * instance_directory takes the runtime folder when it is usable and otherwise a folder named after
 * the application and the uid under the temporary path, which it creates or, if already there,
 * accepts only when private to the user. Another user's folder is imitated by passing a uid one
 * above the real one, so no second account is needed.
 */
#include "instance_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "loop_support.hpp"

namespace zr::framework::single_instance {
namespace {

using testing::TempFolder;

// lstat reports a symbolic link itself and not its target. A failed call gives 0, which can never
// pass for the expected 0700.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(InstanceDirectory, UsesTheRuntimeFolderOfThisUser) {
  TempFolder runtime, temp;
  ::chmod(runtime.path().c_str(), 0700);
  auto folder = instance_directory(runtime.path().c_str(), temp.path(), ::getuid(), "app");
  ASSERT_TRUE(folder) << folder.error().describe();
  EXPECT_EQ(folder.value(), runtime.path());
}

TEST(RuntimeDir, OnlyAnAbsoluteFolderOfThisUserThatOthersCannotWriteCounts) {
  TempFolder runtime, open_runtime;
  ::chmod(runtime.path().c_str(), 0700);
  ::chmod(open_runtime.path().c_str(), 0777);
  // Kept in a named string because the table below stores only its c_str() pointer.
  const std::string missing = (runtime.path() / "nope").string();
  struct Case {
    const char* name;
    const char* value;
    uid_t uid;
    bool usable;
  };
  const Case cases[] = {
      {"ours", runtime.path().c_str(), ::getuid(), true},
      {"unset", nullptr, ::getuid(), false},
      {"empty", "", ::getuid(), false},
      {"relative", "run/user", ::getuid(), false},
      {"missing", missing.c_str(), ::getuid(), false},
      {"writable by others", open_runtime.path().c_str(), ::getuid(), false},
      {"another user's", runtime.path().c_str(), ::getuid() + 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(usable_runtime_dir(c.value, c.uid), c.usable) << c.name;
}

TEST(InstanceDirectory, FallsBackToAFolderOfOursCreated0700) {
  TempFolder temp;
  ::umask(022);
  auto folder = instance_directory(nullptr, temp.path(), ::getuid(), "app");
  ASSERT_TRUE(folder) << folder.error().describe();
  const auto ours = temp.path() / ("app-" + std::to_string(::getuid()));
  EXPECT_EQ(folder.value(), ours);
  // Under umask 022 a folder made with 0777 would come out as 0755, so an exact 0700 shows that
  // the mode was asked for outright.
  EXPECT_EQ(mode_of(ours), 0700u);
  // The next start finds it and takes it as it is.
  auto again = instance_directory("relative", temp.path(), ::getuid(), "app");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), ours);
}

TEST(InstanceDirectory, RefusesAFallbackFolderThatIsNotSafelyOurs) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*prepare)(const std::filesystem::path& folder);
    // Added to the real uid: with 1, the folder is created by this user but checked as if it had
    // to belong to the next one.
    uid_t uid_offset;
  };
  // The umask cuts the mode given to mkdir, for example 0777 to 0755 under 022, so chmod then sets
  // the mode the case is about.
  const Case cases[] = {
      {"open to the group", [](const std::filesystem::path& f) { ::mkdir(f.c_str(), 0750); ::chmod(f.c_str(), 0750); }, 0},
      {"open to all", [](const std::filesystem::path& f) { ::mkdir(f.c_str(), 0777); ::chmod(f.c_str(), 0777); }, 0},
      {"a symbolic link", [](const std::filesystem::path& f) { ::symlink("/tmp", f.c_str()); }, 0},
      {"a plain file", [](const std::filesystem::path& f) { std::ofstream(f) << "x"; }, 0},
      {"another user's", [](const std::filesystem::path& f) { ::mkdir(f.c_str(), 0700); }, 1},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const uid_t uid = ::getuid() + c.uid_offset;
    // The name has to match the one instance_directory derives, offset included; otherwise it
    // would create a fresh folder and succeed.
    c.prepare(temp.path() / ("app-" + std::to_string(uid)));
    auto folder = instance_directory(nullptr, temp.path(), uid, "app");
    ASSERT_FALSE(folder) << c.name;
    // The message tells this refusal apart from a failure to create or read the folder.
    EXPECT_EQ(folder.error().message, "pasta de execução insegura") << c.name;
  }
}

TEST(InstancePaths, NameTheLockAndTheSocket) {
  auto paths = instance_paths("/run/user/1000", "com.zavel.remote");
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->lock, "/run/user/1000/com.zavel.remote.lock");
  EXPECT_EQ(paths->socket, "/run/user/1000/com.zavel.remote.sock");
}

TEST(InstancePaths, RefuseWhatCannotBeASocketAddress) {
  // A Linux socket address holds 108 bytes of path, and this folder alone takes 121.
  EXPECT_FALSE(instance_paths("/" + std::string(120, 'd'), "app"));
  EXPECT_FALSE(instance_paths("/run", ""));
  // The identifier becomes part of a file name, so a slash in it would lead out of the folder.
  EXPECT_FALSE(instance_paths("/run", "../app"));
}

}  // namespace
}  // namespace zr::framework::single_instance
