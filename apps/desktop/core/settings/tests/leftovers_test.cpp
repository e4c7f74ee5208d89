// What interrupted writes leave: the temporary files of our stores go at the next start; the
// kept copies, the stores themselves and everything else in the folder stay.
#include "zr/settings/leftovers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_dir.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::settings {
namespace {

using testing::TestDir;

TEST(Leftovers, TheTemporaryFilesOfOurStoresAreRemovedAndNothingElse) {
  TestDir dir;
  TestDir outside;
  outside.write("target", "not ours");
  const std::vector<std::string> temporaries = {"settings.json.tmp", "recents.json.tmp", "secrets.json.tmp",
                                                "identity.key.tmp"};
  for (const auto& name : temporaries) dir.write(name, "{\"half");
  std::filesystem::create_symlink(outside / "target", dir / "access.json.tmp");
  const std::vector<std::string> kept = {"settings.json",        "settings.json.bad", "secrets.json.bad",
                                         "identity.key",         "identity.key.bad",  "headless-ui.json.tmp",
                                         "notes.tmp",            "settings.json.tmp.tmp"};
  for (const auto& name : kept) dir.write(name, "keep");

  auto removed = remove_stale_temporary_files(dir.path());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"access.json.tmp", "identity.key.tmp", "recents.json.tmp",
                                               "secrets.json.tmp", "settings.json.tmp"}));
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / name))) << name;
  for (const auto& name : kept) EXPECT_EQ(dir.read(name), "keep") << name;
  EXPECT_EQ(outside.read("target"), "not ours");  // the link went, not what it named

  // Nothing left: nothing to do.
  EXPECT_TRUE(remove_stale_temporary_files(dir.path()).empty());
}

TEST(Leftovers, AFolderUnderATemporaryNameStaysAndAMissingDirectoryIsNoError) {
  TestDir dir;
  std::filesystem::create_directories(dir / "secrets.json.tmp" / "inside");
  EXPECT_TRUE(remove_stale_temporary_files(dir.path()).empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "secrets.json.tmp" / "inside"));
  EXPECT_FALSE(save_secrets(dir.path(), Secrets{"h"}).ok());  // still in the way, as before

  EXPECT_TRUE(remove_stale_temporary_files(dir / "not-made-yet").empty());
}

}  // namespace
}  // namespace zr::settings
