// The program as users run it, in processes of its own with the headless window system: the
// failures that end its start, the end on a termination signal, a second start that hands over
// to the first, the start-at-log-in entry of an installation in the versions folder, and two
// instances with their own data directories meeting at the loopback test server, one asked by
// ZAVEL_AUTO_CONNECT to open a session to the other.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "program_process.hpp"
#include "xvfb_server.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/shell/testing/loopback_servers.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kBound = 20s;
const std::filesystem::path kProgram = ZR_PROGRAM_PATH;

// The environment of one instance: its data directory, a configuration folder of its own so
// that start at log-in is registered there and not in the user's, and an update feed at a
// loopback port nobody serves.
std::map<std::string, std::string> instance_env(const TempDir& dir) {
  return {{"ZAVEL_REMOTE_DATA_DIR", (dir.path() / "data").string()},
          {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
          {"ZAVEL_UPDATE_TEST_FEED", "https://127.0.0.1:9/latest.json"},
          {"NO_COLOR", "1"}};
}

// A single instance as the user runs it: no data-directory override (an empty value does not
// count), the per-user folders and the runtime folder inside `dir`, the update feed on a closed
// loopback port.
std::map<std::string, std::string> per_user_env(const TempDir& dir) {
  std::filesystem::create_directories(dir.path() / "run");
  ::chmod((dir.path() / "run").c_str(), 0700);
  return {{"ZAVEL_REMOTE_DATA_DIR", ""},
          {"XDG_DATA_HOME", (dir.path() / "data-home").string()},
          {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
          {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
          {"ZAVEL_UPDATE_TEST_FEED", "https://127.0.0.1:9/latest.json"},
          {"NO_COLOR", "1"}};
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// settings.json naming the loopback signal server, as an earlier run would have left it.
void point_at(const std::filesystem::path& data_dir, const std::string& signal_url) {
  settings::Settings s = settings::settings_default();
  s.server_url = signal_url;
  ASSERT_TRUE(settings::save_settings_file(data_dir, s));
}

TEST(Program, StartFailuresEndTheProcessWithADiagnostic) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    const char* says;
  };
  const Row rows[] = {
      {"a data directory that cannot be made", {"--headless", "127.0.0.1:0"},
       {{"ZAVEL_REMOTE_DATA_DIR", (dir.path() / "file" / "data").string()}}, 1, "falha ao iniciar o Zavel Remote: "},
      {"a headless address without a port", {"--headless", "127.0.0.1"}, {}, 2,
       "uso: zavel-remote --headless 127.0.0.1:PORTA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto env = row.env;
    env["XDG_CONFIG_HOME"] = (dir.path() / "config").string();
    ProgramProcess program(kProgram, row.args, env, dir.path() / "log");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(kBound), row.code);
    EXPECT_NE(program.output().find(row.says), std::string::npos) << program.output();
  }
}

class OneInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LoopbackServers::start();
    ASSERT_TRUE(started);
    servers = std::move(*started);
  }
  LoopbackServers servers;
};

// A log-out ends the desktop's programs with SIGTERM; an interrupt and a hang-up are ended the
// same way: as "Sair" does, with exit code 0, the headless server's file gone, and a log line.
TEST_F(OneInstance, TerminationSignalsEndTheProgramAsSairDoes) {
  const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    TempDir dir;
    point_at(dir.path() / "data", servers.signal->url());
    ProgramProcess program(kProgram, {"--headless", "127.0.0.1:0"}, instance_env(dir), dir.path() / "log");
    auto ui = wait_for_headless(dir.path() / "data", kBound);
    ASSERT_TRUE(ui) << program.output();
    ASSERT_TRUE(wait_for_window(*ui, "main", kBound)) << program.output();
    program.signal(number);
    EXPECT_EQ(program.wait_exit(kBound), 0) << program.output();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "headless-ui.json"));
    EXPECT_NE(program.output().find(std::string("sinal ") + name + " recebido: o programa encerra"), std::string::npos)
        << program.output();
  }
}

// The second start hands over before its window system starts: whether it asks for any port or
// for the very port the first one serves on, it exits 0, and the first instance's file (its
// token) stays as it was, also after the second start has ended.
TEST_F(OneInstance, ASecondHeadlessStartLeavesTheFirstInstancesFileAlone) {
  TempDir dir;
  const auto env = per_user_env(dir);
  const auto data = dir.path() / "data-home" / "remote.zavel.client";
  point_at(data, servers.signal->url());
  ProgramProcess first(kProgram, {"--headless", "127.0.0.1:0"}, env, dir.path() / "first.log");
  auto ui = wait_for_headless(data, kBound);
  ASSERT_TRUE(ui) << first.output();
  ASSERT_TRUE(wait_for_window(*ui, "main", kBound)) << first.output();
  const auto info_file = data / "headless-ui.json";
  const std::string held = file_text(info_file);
  struct stat before {};
  ASSERT_EQ(::stat(info_file.c_str(), &before), 0);

  const std::string ports[] = {"127.0.0.1:0", "127.0.0.1:" + std::to_string(ui->port)};
  for (std::size_t i = 0; i < std::size(ports); ++i) {
    SCOPED_TRACE(ports[i]);
    const auto log_file = dir.path() / ("second-" + std::to_string(i) + ".log");
    ProgramProcess second(kProgram, {"--headless", ports[i]}, env, log_file);
    EXPECT_EQ(second.wait_exit(kBound), 0) << second.output();
    EXPECT_EQ(second.output().find("interface sem janelas em"), std::string::npos) << second.output();
    struct stat after {};
    ASSERT_EQ(::stat(info_file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(file_text(info_file), held);
    // The first keeps serving with its token.
    EXPECT_EQ(headless_get(*ui, "/windows").first, 200u);
  }
  EXPECT_NE(first.output().find("outra inicialização entregou seus argumentos"), std::string::npos) << first.output();
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(kBound), 0) << first.output();
  EXPECT_FALSE(std::filesystem::exists(info_file));
}

// Installed by the updater, the program runs from a version's folder; the start at log-in that
// its first run switches on names it through `current`, which an install switches.
TEST_F(OneInstance, TheStartAtLogInOfAnInstalledProgramNamesTheCurrentLink) {
  TempDir dir;
  const auto versions = dir.path() / "data-home" / "remote.zavel.client" / "versions";
  std::filesystem::create_directories(versions / "0.2.2");
  // A hard link keeps the program's own path (and costs nothing); a copy where that fails.
  std::error_code linked;
  std::filesystem::create_hard_link(kProgram, versions / "0.2.2" / "zavel-remote", linked);
  if (linked) std::filesystem::copy_file(kProgram, versions / "0.2.2" / "zavel-remote");
  std::filesystem::create_directory_symlink("0.2.2", versions / "current");
  point_at(dir.path() / "data", servers.signal->url());

  auto env = instance_env(dir);
  env["XDG_DATA_HOME"] = (dir.path() / "data-home").string();
  env["ZAVEL_UPDATE_TEST_FEED"] = "https://127.0.0.1:9/latest.json";
  ProgramProcess program(versions / "current" / "zavel-remote", {"--headless", "127.0.0.1:0"}, env,
                         dir.path() / "log");
  const auto entry = dir.path() / "config" / "autostart" / "zavel-remote.desktop";
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (file_text(entry).find("Exec=") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string text = file_text(entry);
  const auto through_current = std::filesystem::canonical(versions) / "current" / "zavel-remote";
  const std::string expected = "\nExec=" + through_current.string() + " --minimized\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text << program.output();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(kBound), 0) << program.output();
}

class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LoopbackServers::start();
    ASSERT_TRUE(started);
    servers = std::move(*started);
  }
  // settings.json pointing at the test server, as a user's earlier run would have left it.
  void prepare(const TempDir& dir, const std::string& alias) {
    settings::Settings s = settings::settings_default();
    s.server_url = servers.signal->url();
    s.alias = alias;
    ASSERT_TRUE(settings::save_settings_file(dir.path() / "data", s));
  }
  LoopbackServers servers;
};

TEST_F(TwoInstances, AutoConnectOpensAViewerWindowOnOneAndASessionOnTheOther) {
  std::string why;
  auto screen = capture::testing::XvfbServer::start(320, 240, &why);
  if (!screen) {
    if (!capture::testing::running_in_ci()) GTEST_SKIP() << why;
    FAIL() << why;
  }
  TempDir viewer_dir, host_dir;
  prepare(viewer_dir, "Ana");
  prepare(host_dir, "Casa");
  // The host's identity made beforehand, so its ID is known to the viewer's environment.
  auto host_identity = crypto::load_or_create_identity(host_dir.path() / "data");
  ASSERT_TRUE(host_identity);
  const std::string host_id = host_identity->device_id();

  auto host_env = instance_env(host_dir);
  host_env["DISPLAY"] = screen->display_name();  // the screen its host sessions show
  ProgramProcess host(kProgram, {"--headless", "127.0.0.1:0"}, host_env, host_dir.path() / "log");
  auto host_ui = wait_for_headless(host_dir.path() / "data", kBound);
  ASSERT_TRUE(host_ui) << host.output();
  ASSERT_TRUE(wait_for_window(*host_ui, "main", kBound)) << host.output();
  SeamClient host_page(*host_ui, "main");
  ASSERT_TRUE(host_page.connected());
  ASSERT_TRUE(host_page.listen("session-request"));
  ASSERT_TRUE(host_page.listen("session-state"));

  auto viewer_env = instance_env(viewer_dir);
  viewer_env["ZAVEL_AUTO_CONNECT"] = host_id;
  viewer_env.erase("DISPLAY");
  ProgramProcess viewer(kProgram, {"--headless", "127.0.0.1:0"}, viewer_env, viewer_dir.path() / "log");
  auto viewer_ui = wait_for_headless(viewer_dir.path() / "data", kBound);
  ASSERT_TRUE(viewer_ui) << viewer.output();
  ASSERT_TRUE(wait_for_window(*viewer_ui, "main", kBound)) << viewer.output();
  SeamClient viewer_page(*viewer_ui, "main");
  ASSERT_TRUE(viewer_page.connected());
  const auto viewer_identity = viewer_page.invoke("get_identity", json::object());
  ASSERT_TRUE(viewer_identity);
  const std::string viewer_id = (*viewer_identity)["value"]["device_id"];

  // About four seconds after the viewer's start, its request reaches the host's main window.
  auto request = host_page.wait_event("session-request", [&](const json& e) { return e["from"] == viewer_id; }, kBound);
  ASSERT_TRUE(request) << viewer.output();
  EXPECT_EQ((*request)["alias"], "Ana");
  const std::string session_id = (*request)["session_id"];
  // The viewer's window is open, labelled by the session.
  auto [status, windows] = headless_get(*viewer_ui, "/windows");
  ASSERT_EQ(status, 200u);
  bool window_open = false;
  for (const auto& window : json::parse(windows)) window_open |= window["label"] == "session-" + session_id;
  EXPECT_TRUE(window_open) << windows;

  // The host's user accepts: a host session runs on its screen.
  auto accepted = host_page.invoke("respond_session",
                                   {{"sessionId", session_id}, {"accept", true}, {"permissions", json::object()}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ((*accepted)["ok"], true) << accepted->dump();
  EXPECT_TRUE(host_page.wait_event(
      "session-state", [&](const json& e) { return e["session_id"] == session_id && e["state"] == "active"; }, kBound))
      << host.output();

  // The viewer quits (its answer may never come): its process ends cleanly, and the host's
  // session ends with it.
  (void)viewer_page.invoke("quit_app", json::object(), 2s);
  EXPECT_EQ(viewer.wait_exit(kBound), 0) << viewer.output();
  EXPECT_TRUE(host_page.wait_event(
      "session-state", [&](const json& e) { return e["session_id"] == session_id && e["state"] == "ended"; }, kBound));
  (void)host_page.invoke("quit_app", json::object(), 2s);
  EXPECT_EQ(host.wait_exit(kBound), 0) << host.output();
  EXPECT_EQ(viewer.output().find("encerramento incompleto"), std::string::npos) << viewer.output();
  EXPECT_EQ(host.output().find("encerramento incompleto"), std::string::npos) << host.output();
}

}  // namespace
}  // namespace zr::shell
