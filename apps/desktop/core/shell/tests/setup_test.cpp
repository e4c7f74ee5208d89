// Setup in a running application over the recording window system: what it registers and
// starts, start at log-in on the first run only, "--minimized", the failures that end the
// process, and the orderly stop when the loop ends.
#include "zr/shell/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "running_app.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/build_context.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/entry.hpp"
#include "zr/shell/core/app_state.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/invoke_handler.hpp"
#include "zr/shell/main_window.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::shell {
namespace {

using framework::testing::RunningApp;
using namespace std::chrono_literals;

// Polls `held` until it holds or the bound passes.
bool eventually(const std::function<bool()>& held, std::chrono::milliseconds bound = 10s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!held()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}
using nlohmann::json;
using testing::TempDir;
using namespace std::chrono_literals;

// XDG_CONFIG_HOME for the test, where the autostart entry goes; put back afterwards.
class ConfigHome {
 public:
  explicit ConfigHome(const std::filesystem::path& path) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHome() { old_ ? ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME"); }

 private:
  std::optional<std::string> old_;
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = testserver::SignalServer::start({});
    ASSERT_TRUE(started);
    server = std::move(started).value();
  }

  // The program's builder, as the entry makes it.
  framework::Builder builder() { return program_builder(SetupEnvironment{dir.path(), {}, {}, {}}); }
  SetupEnvironment environment_for(const std::filesystem::path& data_dir, bool initialized = false) {
    settings::Settings s = settings::settings_default();
    s.server_url = server->url();
    s.autostart_initialized = initialized;
    EXPECT_TRUE(settings::save_settings_file(data_dir, s));
    SetupEnvironment environment;
    environment.data_dir = data_dir;
    return environment;
  }
  framework::ApplicationContext context() {
    auto built = build_context(framework::embedded_assets());
    EXPECT_TRUE(built);
    return std::move(built).value();
  }
  std::shared_ptr<AppState> state_of(RunningApp& app) {
    auto state = app.handle().try_state<AppState>();
    return state ? std::move(state).value() : nullptr;
  }

  TempDir dir;
  TempDir config_home;
  ConfigHome xdg{config_home.path()};
  std::unique_ptr<testserver::SignalServer> server;
};

TEST_F(SetupTest, RegistersTheStateAndStopsTheCoreWhenTheLoopEnds) {
  const auto environment = environment_for(dir.path());
  RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context());
  ASSERT_TRUE(app.ready()) << app.build_error();
  auto state = state_of(app);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->local.data_dir, dir.path());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "identity.key"));
  app.on_main([] {});  // whatever setup queued onto the main thread has run
  const auto calls = app.record().calls_copy();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "tray zavel-remote"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "hide main"), calls.end());

  // First run: start at log-in switched on, and remembered.
  EXPECT_TRUE(settings::load_settings(dir.path()).autostart_initialized);
  const auto entry = config_home.path() / "autostart" / "zavel-remote.desktop";
  EXPECT_TRUE(std::filesystem::exists(entry));

  // Commands now reach the state.
  const json identity = json::parse(app.ask("main", R"({"id":7,"cmd":"get_identity","args":{}})"));
  EXPECT_EQ(identity["value"]["device_id"], state->local.identity.device_id());

  // quit_app ends the loop with 0; the exit hook stops the core.
  const json quit = json::parse(app.ask("main", R"({"id":8,"cmd":"quit_app","args":{}})"));
  EXPECT_EQ(quit["ok"], true);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_TRUE(state->core->stopping());
  EXPECT_FALSE(state->core->sessions());  // released by the stop
}

// A signal server that takes the connection and never answers holds the signal task in its
// opening past the stop's bound: the stop at the end reports it, in one line.
TEST_F(SetupTest, AnIncompleteStopIsLoggedOnce) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});  // never accepts
  settings::Settings s = settings::settings_default();
  s.server_url = "ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/v1/signal";
  ASSERT_TRUE(settings::save_settings_file(dir.path(), s));
  SetupEnvironment environment;
  environment.data_dir = dir.path();
  environment.adjust_core = [](CoreConfig& config) { config.stop_bound = 300ms; };

  LogCapture logged(kLogTarget);
  RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context());
  ASSERT_TRUE(app.ready()) << app.build_error();
  auto state = state_of(app);
  ASSERT_TRUE(state);
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (signal::signal_status(*state->core->signal()).state != "connecting" && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(signal::signal_status(*state->core->signal()).state, "connecting");

  const json quit = json::parse(app.ask("main", R"({"id":1,"cmd":"quit_app","args":{}})"));
  EXPECT_EQ(quit["ok"], true);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(logged.matching(spdlog::level::err, "encerramento incompleto"),
            std::vector<std::string>{"encerramento incompleto: tarefas do núcleo ainda em andamento"});
}

TEST_F(SetupTest, LaterStartsLeaveStartAtLogInAsTheUserSetIt) {
  const auto environment = environment_for(dir.path(), true);
  RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context());
  ASSERT_TRUE(app.ready());
  EXPECT_FALSE(std::filesystem::exists(config_home.path() / "autostart" / "zavel-remote.desktop"));
}

TEST_F(SetupTest, AStartAtLogInThatFailsIsOnlyAWarning) {
  // A file where the autostart folder should be.
  std::filesystem::remove_all(config_home.path());
  std::ofstream(config_home.path()) << "x";
  const auto environment = environment_for(dir.path());
  RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context());
  ASSERT_TRUE(app.ready());
  EXPECT_TRUE(state_of(app));
  EXPECT_TRUE(settings::load_settings(dir.path()).autostart_initialized);
  std::filesystem::remove(config_home.path());
  std::filesystem::create_directories(config_home.path());
}

TEST_F(SetupTest, MinimizedStartHidesTheMainWindowOnlyWhereTheTrayIconIsShown) {
  for (const bool tray_shown : {true, false}) {
    SCOPED_TRACE(tray_shown ? "tray shown" : "no tray shown");
    TempDir data;
    const auto environment = environment_for(data.path());
    LogCapture log(kLogTarget, spdlog::level::warn);
    auto record = std::make_shared<framework::testing::FakeRecord>();
    record->tray_shown = tray_shown;
    RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context(),
                   {"--minimized"}, record);
    ASSERT_TRUE(app.ready());
    EXPECT_TRUE(state_of(app));  // the rest is set up as usual
    const auto hidden = [&] {
      const auto calls = record->calls_copy();
      return std::find(calls.begin(), calls.end(), "hide main") != calls.end();
    };
    const auto warned = [&] { return log.count_starting("nenhuma área de notificação mostra o ícone") == 1; };
    if (tray_shown) {
      EXPECT_TRUE(eventually(hidden));
      EXPECT_FALSE(warned());
    } else {
      // The warning comes once the tray has settled; by then the window would have been hidden.
      EXPECT_TRUE(eventually(warned));
      app.on_main([] {});
      EXPECT_FALSE(hidden());
    }
  }
}

TEST_F(SetupTest, FailuresEndTheProcess) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t taken_port = taken.local_endpoint().port();
  struct Row {
    const char* what;
    std::function<SetupEnvironment()> environment;
  };
  const Row rows[] = {
      {"a file where the data directory should be",
       [&] {
         std::ofstream(dir.path() / "file") << "x";
         SetupEnvironment environment;
         environment.data_dir = dir.path() / "file" / "dados";
         return environment;
       }},
      {"a bridge that cannot listen",
       [&] {
         SetupEnvironment environment = environment_for(dir.path() / "bridge");
         environment.adjust_core = [taken_port](CoreConfig& config) { config.bridge.port = taken_port; };
         return environment;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SetupEnvironment environment = row.environment();
    RunningApp app(builder(), [environment](framework::AppHandle a) { return setup(a, environment); }, context());
    EXPECT_EQ(app.wait_exit(), 1);
    if (app.ready()) { EXPECT_FALSE(state_of(app)); }
  }
}

}  // namespace
}  // namespace zr::shell
