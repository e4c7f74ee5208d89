#pragma once
// One complete instance for the end-to-end tests: its own data directory and Xvfb, and the core
// assembled exactly as the program assembles it (capture, input and clipboard on that Xvfb, the
// signal client on the loopback signal server, the bridge, the session manager and the payload
// dispatcher), with a recorder of its events.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "xvfb_server.hpp"
#include "zr/base/event_sink.hpp"
#include "zr/base/flow.hpp"
#include "zr/capture/clipboard.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/negotiation/negotiation.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/core/core_assembly.hpp"

namespace zr::session::e2e {

namespace asio = boost::asio;

class EventLog : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  // The payloads of every event of that name so far.
  std::vector<nlohmann::json> named(std::string_view name) const;
  // Waits at most `bound` for an event of that name whose payload satisfies `match`.
  std::optional<nlohmann::json> wait(std::string_view name, const std::function<bool(const nlohmann::json&)>& match,
                                     std::chrono::milliseconds bound);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

class NoWindows : public WindowHost {
 public:
  Status open_viewer_window(const ViewerWindowSpec&) override { return {}; }
  void present_main_window() override {}
};

// How many threads of this process carry that name.
std::size_t threads_named(const std::string& name);

struct DeviceSetup {
  std::string name;
  std::string signal_url;
  settings::Settings settings = settings::settings_default();
  std::optional<std::string> unattended_password;
  std::uint32_t screen_width = 320;  // the device's own Xvfb
  std::uint32_t screen_height = 240;
  SessionManagerOptions manager;
  NegotiationOptions negotiation;
};

class Device {
 public:
  // Nothing, with the reason in `why`, when Xvfb or a piece of the core does not come up.
  static std::unique_ptr<Device> start(DeviceSetup setup, std::string* why);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& id() const { return core_->identity().device_id(); }
  const std::string& display() const { return xvfb_->display_name(); }
  const std::shared_ptr<SessionManager>& manager() const { return core_->sessions(); }
  EventLog& events() { return *events_; }
  bridge::BridgeState& bridge() { return *core_->bridge(); }
  shell::CoreAssembly& core() { return *core_; }
  bool online(std::chrono::milliseconds bound);

  // Runs `op` as a flow on this device's runtime and waits at most `bound` for it.
  template <typename T>
  std::optional<T> run(asio::awaitable<T> op, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    auto wrapped = [](asio::awaitable<T> o) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(o); };
    auto future = spawn_flow(core_->executor(), wrapped(std::move(op)), asio::use_future);
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  bool run_void(asio::awaitable<void> op, std::chrono::milliseconds bound = std::chrono::seconds(5));

  // The orderly stop of the program's exit: true when every task and thread of the core ended
  // in time and nothing holds the engine any more.
  bool shut_down();

 private:
  Device() = default;

  std::optional<capture::testing::XvfbServer> xvfb_;
  std::filesystem::path dir_;
  std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  std::shared_ptr<shell::CoreAssembly> core_;
};

}  // namespace zr::session::e2e
