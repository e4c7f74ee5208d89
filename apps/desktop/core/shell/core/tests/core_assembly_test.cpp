// The assembly of the core against the loopback signal server, without a display: start, the
// failures that end it, and the orderly stop with requests waiting in both directions.
#include "zr/shell/core/core_assembly.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "recorded_windows.hpp"
#include "zr/base/log.hpp"
#include "zr/session/viewer/viewer_session.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/testing/recorded_events.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::shell {
namespace {

namespace asio = boost::asio;
using testing::RecordedEvents;
using testing::RecordedWindows;
using testing::TempDir;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kWait = 10s;

// Log lines of one target, for the auto-connect messages.
class Logged {
 public:
  explicit Logged(std::string_view target) : logger_(log::get(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
  }
  ~Logged() { std::erase(logger_->sinks(), std::static_pointer_cast<spdlog::sinks::sink>(sink_)); }
  bool wait_for(const std::string& line, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    do {
      for (auto text : sink_->last_formatted()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text == line) return true;
      }
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

class CoreAssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testserver::SignalServerOptions options;
    options.relay_addr = "127.0.0.1:9";  // never reached: no session gets that far here
    auto started = testserver::SignalServer::start(options);
    ASSERT_TRUE(started);
    server = std::move(started).value();
  }

  // A configuration whose settings point at the test server.
  CoreConfig config_for(const TempDir& dir, const std::string& alias = "") {
    settings::Settings s = settings::settings_default();
    s.server_url = server->url();
    s.alias = alias;
    EXPECT_TRUE(settings::save_settings_file(dir.path(), s));
    CoreConfig config;
    config.data_dir = dir.path();
    config.events = std::make_shared<RecordedEvents>();
    config.windows = windows;
    return config;
  }

  static bool online(const CoreAssembly& core) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
      if (signal::signal_status(*core.signal()).state == "online") return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  template <typename T>
  static std::optional<T> run(CoreAssembly& core, asio::awaitable<T> op) {
    auto wrapped = [](asio::awaitable<T> o) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(o); };
    auto future = asio::co_spawn(core.executor(), wrapped(std::move(op)), asio::use_future);
    if (future.wait_for(kWait) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  std::size_t received_with(const std::string& part) {
    std::size_t n = 0;
    for (const auto& text : server->received()) n += text.find(part) != std::string::npos;
    return n;
  }

  // A second instance, online, whose events the test follows: `host`, `host_events`.
  bool start_host(const TempDir& dir) {
    auto config = config_for(dir);
    host_events = std::static_pointer_cast<RecordedEvents>(config.events);
    auto started = CoreAssembly::start(config);
    if (!started) return false;
    host = *started;
    return online(*host);
  }

  std::unique_ptr<testserver::SignalServer> server;
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  std::shared_ptr<CoreAssembly> host;
  std::shared_ptr<RecordedEvents> host_events;
};

TEST_F(CoreAssemblyTest, StartsRegistersAndStopsReleasingEverything) {
  TempDir dir;
  const auto config = config_for(dir, "Sala");
  // What writes killed half-way left: the temporary files go, the kept copy stays.
  dir.write("access.json.tmp", "{\"passwords\":{\"1");
  dir.write("identity.key.tmp", std::string(7, 'k'));
  dir.write("access.json.bad", "kept");
  auto started = CoreAssembly::start(config);
  ASSERT_TRUE(started) << started.error().describe();
  std::shared_ptr<CoreAssembly> core = *started;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "identity.key"));
  EXPECT_FALSE(dir.exists("access.json.tmp"));
  EXPECT_FALSE(dir.exists("identity.key.tmp"));
  EXPECT_EQ(dir.read("access.json.bad"), "kept");
  EXPECT_EQ(core->settings()->copy().alias, "Sala");
  ASSERT_TRUE(online(*core));
  EXPECT_TRUE(core->bridge()->port() != 0);
  const std::uint16_t bridge_port = core->bridge()->port();
  std::weak_ptr<session::SessionManager> manager = core->sessions();

  ASSERT_TRUE(core->stop()) << "something still ran";
  EXPECT_TRUE(core->stopping());
  EXPECT_TRUE(manager.expired());  // nothing else holds the engine (nor its threads)
  EXPECT_FALSE(core->signal());
  EXPECT_TRUE(core->stop());  // again: nothing more to do

  asio::io_context io;
  asio::ip::tcp::socket probe(io);
  boost::system::error_code ec;
  probe.connect({asio::ip::make_address_v4("127.0.0.1"), bridge_port}, ec);
  EXPECT_TRUE(ec) << "the bridge still listens";
}

// A request this device sent that the other side never answers, and one it received that its
// user never answers, and an auto-connect still waiting: all end with the stop, nothing is told
// to the peer, and every timer lets go at once.
TEST_F(CoreAssemblyTest, StopEndsWaitingRequestsAndTimersWithoutTellingThePeer) {
  TempDir viewer_dir, host_dir;
  ASSERT_TRUE(start_host(host_dir));

  auto viewer_config = config_for(viewer_dir, "Ana");
  viewer_config.auto_connect = host->identity().device_id();
  viewer_config.auto_connect_delay = std::chrono::hours(1);
  auto viewer = CoreAssembly::start(viewer_config);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(online(**viewer));

  auto sent = run(**viewer, session::start_viewer_session((*viewer)->sessions(), host->identity().device_id()));
  ASSERT_TRUE(sent && *sent) << (sent ? sent->error() : "no answer");
  ASSERT_TRUE(host_events->wait_for("session-request", kWait).has_value());

  ASSERT_TRUE((*viewer)->stop());
  EXPECT_EQ(received_with("session_end"), 0u);
  ASSERT_TRUE(host->stop());
  EXPECT_EQ(received_with("session_reject"), 0u);
}

TEST_F(CoreAssemblyTest, AutoConnectToThisComputerIsRefused) {
  Logged logged(kLogTarget);
  TempDir dir;
  auto config = config_for(dir);
  // The ID of the identity this directory will hold, typed with blanks.
  auto identity = crypto::load_or_create_identity(dir.path());
  ASSERT_TRUE(identity);
  config.auto_connect = crypto::format_device_id(identity->device_id());
  config.auto_connect_delay = 10ms;
  auto core = CoreAssembly::start(config);
  ASSERT_TRUE(core);
  EXPECT_TRUE(logged.wait_for("warning auto-connect falhou: esse é o ID deste computador", kWait));
  EXPECT_EQ(received_with("\"t\":\"lookup\""), 0u);
  EXPECT_TRUE(windows->opened.empty());
}

TEST_F(CoreAssemblyTest, AutoConnectStartsAViewerSessionAfterItsDelay) {
  TempDir host_dir, viewer_dir;
  ASSERT_TRUE(start_host(host_dir));
  auto config = config_for(viewer_dir);
  config.auto_connect = host->identity().device_id();
  // Registration on the loopback server takes milliseconds; the delay leaves it ample room.
  config.auto_connect_delay = 1500ms;
  auto viewer = CoreAssembly::start(config);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(host_events->wait_for("session-request", kWait).has_value());
  std::lock_guard lock(windows->mutex);
  ASSERT_EQ(windows->opened.size(), 1u);
  EXPECT_TRUE(windows->opened[0].starts_with("session-"));
}

TEST_F(CoreAssemblyTest, AnUnusableDataDirectoryOrBridgeEndsTheStart) {
  TempDir parent;
  // A regular file where the data directory should be.
  const auto file = parent.path() / "not-a-directory";
  std::ofstream(file) << "x";
  CoreConfig config;
  config.data_dir = file / "data";
  auto refused = CoreAssembly::start(config);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().describe().empty());

  // A bridge that cannot bind: the signal client already started is stopped again.
  TempDir dir;
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  auto with_port = config_for(dir);
  with_port.bridge.port = taken.local_endpoint().port();
  auto no_bridge = CoreAssembly::start(with_port);
  ASSERT_FALSE(no_bridge);
  EXPECT_EQ(no_bridge.error().message, "bridge local");
}

}  // namespace
}  // namespace zr::shell
