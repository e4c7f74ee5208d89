/*
 * Writes, reads back and removes small files in a temporary directory to pin down how the info
 * file is handled. The text is built first, then written under a fixed name. Content and
 * permission bits are checked on disk, not just the returned Status. The last tests cover removal,
 * which depends on the file's content, and directories that cannot be used.
 */
#include "info_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zr/base/testing/temp_dir.hpp"

namespace zr::framework::headless {
namespace {

namespace fs = std::filesystem;

class InfoFileTest : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Uses lstat, so a symbolic link would be judged by its own mode and not by its target's. The
  // mask 07777 keeps the permission bits and drops the file type, which lets 0600u be compared
  // directly.
  static unsigned mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  TempDir temp_{"zr-headless-info"};
  fs::path dir_ = temp_.path();
};

TEST_F(InfoFileTest, WrittenWholeWithOwnerOnlyRights) {
  const std::string text = info_file_text("http://127.0.0.1:4000", "00ff");
  EXPECT_EQ(text, "{\"base\":\"http://127.0.0.1:4000\",\"token\":\"00ff\"}\n");

  // A permissive umask must not widen the file.
  const mode_t old_mask = ::umask(0);
  const Status written = write_secret_file(dir_ / "data", "headless-ui.json", text);
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error().describe();
  EXPECT_EQ(read(dir_ / "data" / "headless-ui.json"), text);
  EXPECT_EQ(mode_of(dir_ / "data" / "headless-ui.json"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "data"), 0700u);
  EXPECT_FALSE(fs::exists(dir_ / "data" / "headless-ui.json.tmp"));
}

TEST_F(InfoFileTest, ReplacesAnOldFileAndNeverWritesThroughALink) {
  const fs::path target = dir_ / "headless-ui.json";
  const fs::path elsewhere = dir_ / "elsewhere";
  { std::ofstream(elsewhere) << "keep"; }
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0644);
  // The link sits at the temporary name, so a writer that simply opened that path would overwrite
  // "elsewhere" with "new".
  fs::create_symlink(elsewhere, dir_ / "headless-ui.json.tmp");

  ASSERT_TRUE(write_secret_file(dir_, "headless-ui.json", "new"));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(read(elsewhere), "keep");
}

TEST_F(InfoFileTest, RemovedOnlyWhileItHoldsOurText) {
  ASSERT_TRUE(write_secret_file(dir_, "headless-ui.json", "ours"));
  // The file holds "ours"; one text is longer and the other shorter, so a prefix match in either
  // direction would delete it wrongly.
  remove_file_holding(dir_, "headless-ui.json", "ours-and-more");
  remove_file_holding(dir_, "headless-ui.json", "our");
  EXPECT_TRUE(fs::exists(dir_ / "headless-ui.json"));
  remove_file_holding(dir_, "headless-ui.json", "ours");
  EXPECT_FALSE(fs::exists(dir_ / "headless-ui.json"));
}

TEST_F(InfoFileTest, UnusableDirectoryIsAnError) {
  { std::ofstream(dir_ / "plain-file") << "x"; }
  EXPECT_FALSE(write_secret_file(dir_ / "plain-file" / "data", "headless-ui.json", "x"));
  EXPECT_FALSE(write_secret_file(dir_ / "plain-file", "headless-ui.json", "x"));
}

}  // namespace
}  // namespace zr::framework::headless
