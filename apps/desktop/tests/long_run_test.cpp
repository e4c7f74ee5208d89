// The program past its first quarter minute, started as every program-level test starts it and
// online at a loopback signal server: it stays on this machine (a preload library refuses and
// notes every connection, datagram or name lookup that would leave it, and notes those that
// stay), its update check (8 s after the start) included, and, in a real WebKitGTK window, the
// window is still there after 16 s and the program ends cleanly through the page's "Sair"
// (without windows, on a termination signal).
// Under the sanitizers this is also the proof that a long run of the sanitized program reports
// nothing: once the page has been quiet for about 10 s (online, nothing to tell it), WebKit lets
// its script engine go, and that is where a false report of the sanitizers used to end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "probe_report.hpp"
#include "program_env.hpp"
#include "xvfb_server.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::program_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kLife = 16s;

enum class WindowSystem { gtk, headless };

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the program's output shows `text` within `limit`.
bool output_shows(ProgramRun& program, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (program.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !program.running()) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class LongRun : public ::testing::TestWithParam<WindowSystem> {
 protected:
  void SetUp() override {
    if (GetParam() == WindowSystem::gtk) {
      std::string why;
      display = test_display(&why);
      if (display.empty()) {
        if (capture::testing::running_in_ci()) FAIL() << "the GTK run needs Xvfb in CI: " << why;
        GTEST_SKIP() << "no Xvfb here: " << why;
      }
    }
    std::filesystem::create_directories(kArtefactDir);
  }

  std::string display;
  shell::testing::TempDir data;
  shell::testing::TempDir home;
};

TEST_P(LongRun, StaysOnThisMachineAndLivesPastFifteenSeconds) {
  const bool gtk = GetParam() == WindowSystem::gtk;
  const std::string name = gtk ? "gtk" : "headless";
  testserver::SignalServerOptions server_options;
  server_options.relay_addr = "127.0.0.1:7";
  auto server = testserver::SignalServer::start(server_options);
  ASSERT_TRUE(server) << server.error().describe();
  write_settings(data.path(), {{"server_url", (*server)->url()}});
  const std::filesystem::path network = home.path() / "network.log";
  const ProbeReport report(home.path() / "probe.jsonl");

  ProgramOptions options =
      program_options(data.path(), home.path(), std::filesystem::path(kArtefactDir) / ("long-run-" + name + ".log"));
  options.set_env.push_back({"LD_PRELOAD", ZR_LOOPBACK_ONLY});
  options.set_env.push_back({"ZR_NET_LOG", network.string()});
  // The sanitizers' runtime must otherwise be the first library loaded.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.set_env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
  if (gtk) {
    options.set_env.push_back({"DISPLAY", display});
    options.set_env.push_back({"GTK_MODULES", ZR_GTK_PROBE});
    options.set_env.push_back({"ZR_PROBE_OUT", report.path().string()});
    options.set_env.push_back(
        {"ZR_PROBE_HOLD_MS", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kLife).count())});
  } else {
    options.args = {"--headless", "127.0.0.1:0"};
  }
  std::string why;
  const auto started = std::chrono::steady_clock::now();
  auto program = ProgramRun::start(options, &why);
  ASSERT_TRUE(program) << why;
  EXPECT_TRUE(output_shows(*program, "registrado; relay", 30s)) << program->output();

  if (gtk) {
    const auto held = report.wait_for("held", *program, 90s);
    ASSERT_TRUE(held && held->contains("value")) << (held ? held->dump() : program->output());
    EXPECT_EQ((*held)["value"], (json{{"visible", true}, {"mapped", true}, {"href", "zr://localhost/index.html"}}))
        << held->dump();
    EXPECT_GE(std::chrono::steady_clock::now() - started, kLife);
    // "Sair" from the page after the long life: a clean end, nothing reported on the way.
    const auto status = program->wait_exit(30s);
    ASSERT_TRUE(status) << "the program did not end after quit_app\n" << program->output();
    EXPECT_EQ(*status, (ExitStatus{0, 0})) << describe(*status) << "\n" << program->output();
  } else {
    EXPECT_FALSE(program->wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(kLife)))
        << program->output();
    // A termination signal after the long life ends it as "Sair" does.
    program->signal(SIGTERM);
    const auto status = program->wait_exit(30s);
    ASSERT_TRUE(status) << "the program did not end on SIGTERM\n" << program->output();
    EXPECT_EQ(*status, (ExitStatus{0, 0})) << describe(*status) << "\n" << program->output();
  }
  // The update check ran meanwhile (against the loopback feed of the tests).
  EXPECT_TRUE(output_shows(*program, "verificação de atualização:", 10s)) << program->output();
  for (const char* report_text : {"runtime error", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
    EXPECT_EQ(program->output().find(report_text), std::string::npos) << program->output();
  }

  // Everything it tried stayed here, and the preload library did see it try (the signal
  // client's connection to its loopback server at least).
  const std::vector<std::string> attempts = lines_of(network);
  std::vector<std::string> foreign;
  for (const std::string& line : attempts) {
    if (line.rfind("loopback ", 0) != 0) foreign.push_back(line);
  }
  EXPECT_EQ(foreign, std::vector<std::string>{});
  const std::string to_server = "loopback 127.0.0.1:" + std::to_string((*server)->port());
  EXPECT_NE(std::find(attempts.begin(), attempts.end(), to_server), attempts.end()) << "the preload library saw no "
                                                                                    << to_server;
}

INSTANTIATE_TEST_SUITE_P(WindowSystems, LongRun, ::testing::Values(WindowSystem::gtk, WindowSystem::headless),
                         [](const auto& info) { return info.param == WindowSystem::gtk ? "gtk" : "headless"; });

}  // namespace
}  // namespace zr::program_test
