#include "zr/shell/core/core_assembly.hpp"

#include <atomic>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/settings/leftovers.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/core/runtime.hpp"

namespace zr::shell {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kClosingText = "o aplicativo está encerrando";
inline constexpr std::string_view kNoWindowsText = "não há como abrir janelas";

// The caller's windows, closed to the engine once the stop begins: the window system may be
// gone by then, and a task must not wait on it.
class CoreAssembly::GatedWindows : public session::WindowHost {
 public:
  explicit GatedWindows(std::shared_ptr<session::WindowHost> inner) : inner_(std::move(inner)) {}
  Status open_viewer_window(const session::ViewerWindowSpec& spec) override {
    if (closed_) return fail(std::string(kClosingText));
    if (!inner_) return fail(std::string(kNoWindowsText));
    return inner_->open_viewer_window(spec);
  }
  void present_main_window() override {
    if (!closed_ && inner_) inner_->present_main_window();
  }
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  std::shared_ptr<session::WindowHost> inner_;
  std::atomic<bool> closed_{false};
};

namespace {

// Nothing to show: events of a core started without a sink go nowhere.
class NoEvents : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace

CoreAssembly::CoreAssembly(CoreConfig config)
    : runtime_(std::make_unique<Runtime>(config.runtime_threads)),
      data_dir_(config.data_dir),
      events_(config.events ? config.events : std::make_shared<NoEvents>()),
      windows_(std::make_shared<GatedWindows>(config.windows)),
      wake_destination_(config.negotiation.wake_destination),
      stop_bound_(config.stop_bound) {}

CoreAssembly::~CoreAssembly() {
  if (!stopped_) (void)stop();
}

asio::any_io_executor CoreAssembly::executor() const { return runtime_->executor(); }

bool CoreAssembly::stopping() const { return windows_->closed(); }

Result<std::shared_ptr<CoreAssembly>> CoreAssembly::start(CoreConfig config) {
  std::shared_ptr<CoreAssembly> core(new CoreAssembly(config));
  // Only the instance that runs gets here (a second start hands over before its setup), so
  // nothing another instance is writing right now is taken away.
  settings::remove_stale_temporary_files(config.data_dir);
  auto identity = crypto::load_or_create_identity(config.data_dir);
  if (!identity) {
    core->stopped_ = Status{};  // nothing was started but the runtime
    return fail(identity.error());
  }
  core->identity_ = std::move(identity).value();
  const auto executor = core->executor();

  core->settings_ = std::make_shared<settings::SharedSettings>();
  core->settings_->value = settings::load_settings(config.data_dir);
  core->initial_recents_ = settings::load_recents(config.data_dir);
  core->relayed_ = signal::make_relayed_payload_channel(executor);
  {
    std::lock_guard lock(core->settings_->mutex);
    const auto& current = core->settings_->value;
    core->signal_ = signal::start_signal_client(executor, core->events_, *core->identity_,
                                                signal::signal_config_for(current.server_url, current.alias),
                                                core->relayed_, config.signal);
  }

  auto bridge = bridge::start_bridge(executor, config.bridge);
  if (!bridge) {
    (void)core->stop();
    return fail(bridge.error());
  }
  core->bridge_ = std::move(bridge).value();

  session::HostPlatform platform = x11_host_platform(config.display);
  if (config.local_mac) platform.local_mac = config.local_mac;
  session::SessionManagerDeps deps{executor,       core->events_, core->windows_,   *core->identity_, *core->signal_,
                                   core->bridge_, config.data_dir, core->settings_, std::move(platform)};
  core->manager_ = session::SessionManager::create(std::move(deps), config.manager);
  session::start_signal_payload_dispatcher(core->manager_, core->relayed_, config.negotiation);
  if (config.auto_connect) {
    spawn_flow(executor, auto_connect_task(core->manager_, *config.auto_connect, config.auto_connect_delay),
               asio::detached);
  }
  return core;
}

Status CoreAssembly::stop() {
  if (stopped_) return *stopped_;
  const auto deadline = Clock::now() + stop_bound_;
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  };
  windows_->close();
  // The signal client first: what the sessions' endings would tell peers goes nowhere, as
  // nothing is sent on the way out.
  if (signal_) signal::signal_close(*signal_);
  std::string still_running;
  if (manager_) {
    auto shut = spawn_flow(runtime_->executor(), manager_->shut_down(), asio::use_future);
    if (shut.wait_for(left()) != std::future_status::ready) still_running = "o encerramento das sessões";
  }
  if (relayed_) relayed_->close();  // ends the payload dispatcher
  if (bridge_) bridge_->stop();
  if (!runtime_->drain(left()) && still_running.empty()) still_running = "tarefas do núcleo";

  // Every task has ended: what they shared can go now (capture, clipboard and pool threads
  // with the manager).
  manager_.reset();
  bridge_.reset();
  signal_.reset();
  relayed_.reset();
  if (still_running.empty()) {
    stopped_ = Status{};
  } else {
    log::get(kLogTarget)->error("encerramento incompleto: {} ainda em andamento", still_running);
    stopped_ = fail("encerramento incompleto", still_running + " ainda em andamento");
  }
  return *stopped_;
}

}  // namespace zr::shell
