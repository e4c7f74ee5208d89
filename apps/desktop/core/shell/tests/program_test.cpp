// The program as users run it, in processes of its own with the headless window system: the
// failures that end its start, and two instances with their own data directories meeting at
// the loopback test server, one asked by ZAVEL_AUTO_CONNECT to open a session to the other.
#include <gtest/gtest.h>

#include <fstream>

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
