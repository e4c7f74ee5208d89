// The program as a user starts it, in a real WebKitGTK window under a private Xvfb: the main
// page from our asset scheme shows this device's ID in the theme its settings chose (its
// invokes were answered), then the signal server as online (an event reached it), refuses to
// leave for another origin, and ends the program through "quit_app". A GTK module loaded into
// the program (probe/gtk_probe.cpp) watches the page from inside and saves a screenshot per theme.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "loopback.hpp"
#include "probe_report.hpp"
#include "program_env.hpp"
#include "xvfb_server.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::program_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A known identity in the data directory, so the test knows which ID the page must show.
std::string write_identity(const std::filesystem::path& data_dir) {
  const crypto::Key32 secret = crypto::random_array<32>();
  std::ofstream(data_dir / "identity.key", std::ios::binary)
      .write(reinterpret_cast<const char*>(secret.data()), static_cast<std::streamsize>(secret.size()));
  std::filesystem::permissions(data_dir / "identity.key", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
  return crypto::Identity::from_secret(secret).device_id();
}

class ProgramStartUp : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    display = test_display(&why);
    if (display.empty()) {
      if (capture::testing::running_in_ci()) FAIL() << "the start-up test needs Xvfb in CI: " << why;
      GTEST_SKIP() << "no Xvfb here: " << why;
    }
    std::filesystem::create_directories(kArtefactDir);
  }

  std::string display;
  shell::testing::TempDir data;
  shell::testing::TempDir home;
};

TEST_P(ProgramStartUp, TheMainPageAnswersHearsTheServerAndStaysOurs) {
  const std::string theme = GetParam();
  const std::string device_id = write_identity(data.path());
  // The signal server starts only once the page listens, so the page hears "online" as an event.
  const std::uint16_t signal_port = free_loopback_port();
  ASSERT_NE(signal_port, 0);
  write_settings(data.path(), {{"server_url", "ws://127.0.0.1:" + std::to_string(signal_port) + "/v1/signal"},
                               {"theme", theme}});
  CountingListener foreign;
  const std::filesystem::path artefacts(kArtefactDir);
  ProbeReport report(home.path() / "probe.jsonl");
  const std::filesystem::path shot = artefacts / ("main-window-" + theme + ".png");
  std::filesystem::remove(shot);

  ProgramOptions options = program_options(data.path(), home.path(), artefacts / ("program-" + theme + ".log"));
  options.set_env.push_back({"DISPLAY", display});
  options.set_env.push_back({"GTK_MODULES", ZR_GTK_PROBE});
  options.set_env.push_back({"ZR_PROBE_OUT", report.path().string()});
  options.set_env.push_back({"ZR_PROBE_SHOT", shot.string()});
  options.set_env.push_back({"ZR_PROBE_FOREIGN", "http://127.0.0.1:" + std::to_string(foreign.port()) + "/fora"});
  std::string why;
  auto program = ProgramRun::start(options, &why);
  ASSERT_TRUE(program) << why;

  // Loaded from our scheme; its commands answered: the ID of identity.key, the theme chosen.
  const auto ready = report.wait_for("ready", *program, 60s);
  ASSERT_TRUE(ready) << program->output();
  ASSERT_TRUE(ready->contains("value")) << ready->dump();
  const json& page = (*ready)["value"];
  EXPECT_EQ(page["label"], "main");
  EXPECT_EQ(page["href"], "zr://localhost/index.html");
  EXPECT_EQ(page["theme"], theme);
  EXPECT_NE(page["text"].get<std::string>().find(crypto::format_device_id(device_id)), std::string::npos)
      << page["text"];

  // The signal server comes up; the client's next attempt registers and the page hears it.
  testserver::SignalServerOptions server_options;
  server_options.port = signal_port;
  server_options.relay_addr = "127.0.0.1:7";
  auto server = testserver::SignalServer::start(server_options);
  ASSERT_TRUE(server) << server.error().describe();
  const auto online = report.wait_for("online", *program, 120s);
  ASSERT_TRUE(online && online->contains("value")) << (online ? online->dump() : program->output());
  const json& heard = (*online)["value"];
  ASSERT_EQ(heard["online"], true) << heard["text"];
  EXPECT_NE(heard["text"].get<std::string>().find("Online · 127.0.0.1:7"), std::string::npos) << heard["text"];
  const auto registered = (*server)->online();
  EXPECT_NE(std::find(registered.begin(), registered.end(), device_id), registered.end());

  // Neither a new window nor a navigation to another origin: still our page, nothing reached
  // the other origin.
  const auto leave = report.wait_for("leave", *program, 30s);
  ASSERT_TRUE(leave && leave->contains("value")) << (leave ? leave->dump() : program->output());
  EXPECT_EQ((*leave)["value"]["opened"], false);
  const auto after = report.wait_for("navigation", *program, 30s);
  ASSERT_TRUE(after && after->contains("value")) << (after ? after->dump() : program->output());
  EXPECT_EQ((*after)["value"]["label"], "main");
  EXPECT_EQ((*after)["value"]["href"], "zr://localhost/index.html");
  EXPECT_FALSE(foreign.contacted());

  const auto screenshot = report.wait_for("screenshot", *program, 30s);
  ASSERT_TRUE(screenshot && screenshot->contains("value")) << (screenshot ? screenshot->dump() : program->output());
  EXPECT_EQ((*screenshot)["value"]["width"], 1120);
  EXPECT_EQ((*screenshot)["value"]["height"], 720);
  EXPECT_GT(std::filesystem::file_size(shot), 10'000u);

  // "quit_app" from the page ends the program cleanly.
  const auto status = program->wait_exit(30s);
  ASSERT_TRUE(status) << "the program did not end after quit_app\n" << program->output();
  EXPECT_EQ(*status, (ExitStatus{0, 0})) << describe(*status) << "\n" << program->output();
  const std::string log = program->output();
  EXPECT_NE(log.find("navegação recusada para http://127.0.0.1:" + std::to_string(foreign.port())), std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Themes, ProgramStartUp, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zr::program_test
