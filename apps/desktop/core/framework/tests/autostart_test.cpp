#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop_entry.hpp"
#include "running_app.hpp"
#include "zr/base/testing/temp_dir.hpp"
#include "zr/framework/plugins.hpp"

namespace zr::framework {
namespace {

namespace fs = std::filesystem;
using testing::RunningApp;

TEST(AutostartExec, QuotesAndEscapesByTheDesktopEntryRules) {
  struct Case {
    std::vector<std::string> words;
    std::string exec;  // as the file holds it
  };
  const Case cases[] = {
      {{"/usr/bin/zavel-remote", "--minimized"}, "/usr/bin/zavel-remote --minimized"},
      {{"/opt/Zavel Remote/zr", "--minimized"}, "\"/opt/Zavel Remote/zr\" --minimized"},
      {{"/usr/bin/zr", "100%"}, "/usr/bin/zr 100%%"},
      {{"/usr/bin/zr", "50% off"}, "/usr/bin/zr \"50%% off\""},
      {{"/usr/bin/zr", "a\"b"}, "/usr/bin/zr \"a\\\\\"b\""},
      {{"/usr/bin/zr", "a\\b"}, "/usr/bin/zr \"a\\\\\\\\b\""},
      {{"/usr/bin/zr", "$HOME"}, "/usr/bin/zr \"\\\\$HOME\""},
      {{"/usr/bin/zr", "`id`"}, "/usr/bin/zr \"\\\\`id\\\\`\""},
      {{"/usr/bin/zr", "it's"}, "/usr/bin/zr \"it's\""},
      {{"/usr/bin/zr", ""}, "/usr/bin/zr \"\""},
      {{"/usr/bin/zr", "a\nb"}, "/usr/bin/zr \"a\\nb\""},
      {{"/usr/bin/zr", "a\tb"}, "/usr/bin/zr \"a\\tb\""},
      {{"/usr/bin/zr", "~/x"}, "/usr/bin/zr \"~/x\""},
      {{"/usr/bin/zr", "a;b|c&d"}, "/usr/bin/zr \"a;b|c&d\""},
      {{"/usr/bin/zr", "<in>out"}, "/usr/bin/zr \"<in>out\""},
      {{"/usr/bin/zr", "*?#()"}, "/usr/bin/zr \"*?#()\""},
      {{"/usr/bin/zr", "key=value"}, "/usr/bin/zr key=value"},
      {{"/home/joão/zr"}, "/home/joão/zr"},
  };
  for (const Case& c : cases) {
    auto exec = detail::exec_value(c.words);
    ASSERT_TRUE(exec) << c.exec;
    EXPECT_EQ(exec.value(), c.exec);
    // And the same words come back out of the file.
    EXPECT_EQ(detail::exec_words("[Desktop Entry]\nExec=" + c.exec + "\n"), c.words) << c.exec;
  }
}

TEST(AutostartExec, ReadsTheWordsOfEntriesOthersWrote) {
  using Words = std::optional<std::vector<std::string>>;
  struct Case {
    std::string_view text;
    Words words;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nExec = /usr/bin/zr  --minimized \n", Words{{"/usr/bin/zr", "--minimized"}}},
      // "\s" is a space before the quoting is read: a separator unless quoted.
      {"[Desktop Entry]\r\nExec=\"/opt/Zavel\\sRemote/zr\"\\sx\r\n", Words{{"/opt/Zavel Remote/zr", "x"}}},
      {"[Desktop Entry]\nExec=\"/usr/bin/zr\" \"a b\"c\n", Words{{"/usr/bin/zr", "a b", "c"}}},
      {"[Other]\nExec=/usr/bin/other\n[Desktop Entry]\nExec=/usr/bin/zr\n", Words{{"/usr/bin/zr"}}},
      {"[Desktop Entry]\nExec=\n", Words{std::vector<std::string>{}}},
      {"[Desktop Entry]\nExec=\"/usr/bin/zr\n", std::nullopt},  // the quote never closes
      {"[Desktop Entry]\nName=x\n", std::nullopt},
      {"[Other]\nExec=/usr/bin/zr\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::exec_words(c.text), c.words) << c.text;
}

TEST(AutostartExec, RefusesWhatAnEntryCannotCarry) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/usr/bin/zr", "a\x01z"},
      {"/usr/bin/zr", "a\x7Fz"},
      {"/usr/bin/zr\xFF"},
      {"/usr/bin/zr", std::string("a\0b", 3)},
  };
  for (const auto& words : cases) EXPECT_FALSE(detail::exec_value(words)) << words.size();
}

TEST(AutostartEntry, NamesTheProgramAndReadsHiddenAsDisabled) {
  auto text = detail::autostart_entry("Zavel Remote", {"/usr/bin/zavel-remote", "--minimized"});
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Zavel Remote\n"
            "Exec=/usr/bin/zavel-remote --minimized\nTerminal=false\n");
  struct Case {
    std::string_view text;
    bool enabled;
  };
  const Case cases[] = {
      {text.value(), true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true \n", false},
      {"[Desktop Entry]\r\nHidden=true\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nHidden=True\n", true},  // values are case-sensitive
      {"[Desktop Entry]\n# Hidden=true\n", true},
      {"[Other]\nHidden=true\n[Desktop Entry]\nName=x\n", true},
      {"[Desktop Entry]\nX-Hidden=true\n", true},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::entry_enabled(c.text), c.enabled) << c.text;
}

class AutostartPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  TempDir temp_{"zr-autostart"};
  fs::path config_ = temp_.path();
};

TEST_F(AutostartPluginTest, EnableWritesTheEntryDisableRemovesIt) {
  auto plugin = std::make_shared<AutostartPlugin>(std::vector<std::string>{"--minimized"});
  RunningApp app(std::move(Builder().plugin(plugin)));
  ASSERT_TRUE(app.ready()) << app.build_error();
  const fs::path entry = config_ / "autostart" / "zavel-remote.desktop";

  EXPECT_FALSE(plugin->is_enabled().value());
  ASSERT_TRUE(plugin->enable());
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(read(entry), detail::autostart_entry("Zavel Remote", {exe, "--minimized"}).value());
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
  EXPECT_TRUE(plugin->is_enabled().value());
  EXPECT_EQ(app.handle().state<AutostartPlugin>(), plugin);

  // A second enable replaces a changed entry; Hidden=true counts as off.
  std::ofstream(entry) << "[Desktop Entry]\nHidden=true\n";
  EXPECT_FALSE(plugin->is_enabled().value());
  ASSERT_TRUE(plugin->enable());
  EXPECT_TRUE(plugin->is_enabled().value());

  ASSERT_TRUE(plugin->disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(plugin->is_enabled().value());
  EXPECT_TRUE(plugin->disable());  // nothing to remove is fine
}

TEST_F(AutostartPluginTest, AnUnreadableEntryCountsAsDisabled) {
  auto plugin = std::make_shared<AutostartPlugin>(std::vector<std::string>{});
  RunningApp app(std::move(Builder().plugin(plugin)));
  ASSERT_TRUE(app.ready());
  const fs::path entry = config_ / "autostart" / "zavel-remote.desktop";
  fs::create_directories(entry);  // a folder where the file should be
  EXPECT_FALSE(plugin->is_enabled().value());
  EXPECT_FALSE(plugin->enable());  // cannot rename over a folder: an error, the folder stays
  EXPECT_TRUE(fs::is_directory(entry));
}

TEST_F(AutostartPluginTest, WithoutAPackageNameEnableFailsAndTheStartGoesOn) {
  auto plugin = std::make_shared<AutostartPlugin>(std::vector<std::string>{});
  ApplicationContext context = testing::test_context();
  context.package.package_name = "";
  RunningApp app(std::move(Builder().plugin(plugin)), {}, context);
  ASSERT_TRUE(app.ready());
  EXPECT_FALSE(plugin->enable());
  EXPECT_FALSE(plugin->is_enabled().value());
}

// The updater's layout under the application's data folder: 0.2.2 and 0.3.0, `current` -> 0.3.0,
// and the work folder of an install under way.
class AutostartInVersionsTest : public AutostartPluginTest {
 protected:
  void SetUp() override {
    AutostartPluginTest::SetUp();
    ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
    for (const char* version : {"0.2.2", "0.3.0", ".staging-1"}) {
      fs::create_directories(versions_ / version / "bin");
      std::ofstream(versions_ / version / "bin" / "zr") << version;
    }
    fs::create_directory_symlink("0.3.0", versions_ / "current");
    fs::create_directories(entry_.parent_path());
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    AutostartPluginTest::TearDown();
  }
  static std::string entry_for(const std::vector<std::string>& words) {
    return detail::autostart_entry("Zavel Remote", words).value();
  }
  TempDir data_home_{"zr-autostart-data"};
  fs::path versions_ = fs::canonical(data_home_.path()) / "com.example.zr-test" / "versions";
  fs::path entry_ = config_ / "autostart" / "zavel-remote.desktop";
};

TEST_F(AutostartInVersionsTest, AnEntryNamingAVersionsOwnFolderIsRewrittenAtStart) {
  const std::string old_program = (versions_ / "0.2.2" / "bin" / "zr").string();
  const std::string current_program = (versions_ / "current" / "bin" / "zr").string();
  struct Row {
    const char* what;
    std::string before;
    std::string after;
  };
  const Row rows[] = {
      {"a version's folder: through current, the other words kept", entry_for({old_program, "--minimized", "a b"}),
       entry_for({current_program, "--minimized", "a b"})},
      {"already through current", entry_for({current_program, "--minimized"}),
       entry_for({current_program, "--minimized"})},
      {"switched off by the user", "[Desktop Entry]\nExec=" + old_program + " --minimized\nHidden=true\n",
       "[Desktop Entry]\nExec=" + old_program + " --minimized\nHidden=true\n"},
      {"a program outside the versions folder", entry_for({"/usr/bin/zr", "--minimized"}),
       entry_for({"/usr/bin/zr", "--minimized"})},
      {"an updater's work folder", entry_for({(versions_ / ".staging-1" / "bin" / "zr").string()}),
       entry_for({(versions_ / ".staging-1" / "bin" / "zr").string()})},
      {"an Exec line that does not read", "[Desktop Entry]\nExec=\"" + old_program + "\n",
       "[Desktop Entry]\nExec=\"" + old_program + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(entry_, std::ios::trunc) << row.before;
    auto plugin = std::make_shared<AutostartPlugin>(std::vector<std::string>{"--minimized"});
    RunningApp app(std::move(Builder().plugin(plugin)));
    ASSERT_TRUE(app.ready()) << app.build_error();
    EXPECT_EQ(read(entry_), row.after);
  }
}

TEST_F(AutostartInVersionsTest, RefreshAfterAnInstallFollowsTheLink) {
  auto plugin = std::make_shared<AutostartPlugin>(std::vector<std::string>{"--minimized"});
  RunningApp app(std::move(Builder().plugin(plugin)));
  ASSERT_TRUE(app.ready()) << app.build_error();
  // Written while this start ran (by an older version, say), then an install switches current.
  std::ofstream(entry_, std::ios::trunc) << entry_for({(versions_ / "0.3.0" / "bin" / "zr").string(), "--minimized"});
  fs::remove(versions_ / "current");
  fs::create_directory_symlink("0.2.2", versions_ / "current");
  ASSERT_TRUE(plugin->refresh());
  EXPECT_EQ(read(entry_), entry_for({(versions_ / "current" / "bin" / "zr").string(), "--minimized"}));
  // No entry: nothing is made.
  fs::remove(entry_);
  ASSERT_TRUE(plugin->refresh());
  EXPECT_FALSE(fs::exists(entry_));
}

TEST(UpdaterPlugin, KeepsTheConfiguredSettings) {
  auto plugin = std::make_shared<UpdaterPlugin>();
  ApplicationContext context = testing::test_context();
  context.updater = {{"https://updates.example.com/releases/latest.json"}, "cHVibGljIGtleQ==", "passive"};
  RunningApp app(std::move(Builder().plugin(plugin)), {}, context);
  ASSERT_TRUE(app.ready());
  EXPECT_EQ(plugin->settings().endpoints, context.updater.endpoints);
  EXPECT_EQ(plugin->settings().public_key, "cHVibGljIGtleQ==");
  EXPECT_EQ(plugin->settings().install_mode, "passive");
}

}  // namespace
}  // namespace zr::framework
