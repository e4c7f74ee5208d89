#pragma once
// One complete core instance for the end-to-end tests: its own data directory and identity,
// its own Xvfb (capture, input and clipboard on it), a runtime on two threads, a signal client
// on the loopback signal server, the local bridge, the session manager and the payload
// dispatcher, wired as the shell's setup does.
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
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "xvfb_server.hpp"
#include "zr/base/event_sink.hpp"
#include "zr/base/flow.hpp"
#include "zr/capture/clipboard.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/negotiation/negotiation.hpp"
#include "zr/settings/settings.hpp"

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

struct DeviceSetup {
  std::string name;
  std::string signal_url;
  settings::Settings settings = settings::settings_default();
  std::optional<std::string> unattended_password;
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

  const std::string& id() const { return identity_->device_id(); }
  const std::string& display() const { return xvfb_->display_name(); }
  const std::shared_ptr<SessionManager>& manager() const { return manager_; }
  EventLog& events() { return *events_; }
  bridge::BridgeState& bridge() { return *bridge_; }
  bool online(std::chrono::milliseconds bound);

  // Runs `op` as a flow on this device's runtime and waits at most `bound` for it.
  template <typename T>
  std::optional<T> run(asio::awaitable<T> op, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    auto wrapped = [](asio::awaitable<T> o) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(o); };
    auto future = spawn_flow(io_.get_executor(), wrapped(std::move(op)), asio::use_future);
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  bool run_void(asio::awaitable<void> op, std::chrono::milliseconds bound = std::chrono::seconds(5));

  // Ends every session, stops the dispatcher and the signal client, and tells whether the
  // engine let go of everything (no task still holds the manager) within `bound`.
  bool shut_down(std::chrono::milliseconds bound);

 private:
  Device() = default;

  std::optional<capture::testing::XvfbServer> xvfb_;
  std::filesystem::path dir_;
  std::optional<crypto::Identity> identity_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  std::shared_ptr<signal::RelayedPayloadChannel> relayed_;
  std::optional<signal::SignalClient> signal_;
  std::shared_ptr<bridge::BridgeState> bridge_;
  std::shared_ptr<SessionManager> manager_;
};

}  // namespace zr::session::e2e
