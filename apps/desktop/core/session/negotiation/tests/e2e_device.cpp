#include "e2e_device.hpp"

#include <cstdlib>

#include "zr/bridge/bridge.hpp"
#include "zr/capture/x11_backend.hpp"
#include "zr/capture/x11_clipboard.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::session::e2e {

using nlohmann::json;

void EventLog::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), json::parse(payload_json, nullptr, false));
  }
  changed_.notify_all();
}

std::vector<json> EventLog::named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& [n, payload] : events_) {
    if (n == name) out.push_back(payload);
  }
  return out;
}

std::optional<json> EventLog::wait(std::string_view name, const std::function<bool(const json&)>& match,
                                   std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  std::optional<json> found;
  changed_.wait_for(lock, bound, [&] {
    for (const auto& [n, payload] : events_) {
      if (n == name && match(payload)) {
        found = payload;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::unique_ptr<Device> Device::start(DeviceSetup setup, std::string* why) {
  std::unique_ptr<Device> device(new Device());
  device->xvfb_ = capture::testing::XvfbServer::start(320, 240, why);
  if (!device->xvfb_) return nullptr;
  std::string pattern = (std::filesystem::temp_directory_path() / ("zr-e2e-" + setup.name + "-XXXXXX")).string();
  device->dir_ = ::mkdtemp(pattern.data());
  auto identity = crypto::load_or_create_identity(device->dir_);
  if (!identity) {
    *why = identity.error().describe();
    return nullptr;
  }
  device->identity_ = std::move(identity).value();
  if (setup.unattended_password) {
    auto hash = settings::hash_unattended_password(*setup.unattended_password);
    if (!hash || !settings::save_secrets(device->dir_, settings::Secrets{*hash})) {
      *why = "cannot store the unattended password";
      return nullptr;
    }
  }

  device->work_.emplace(asio::make_work_guard(device->io_));
  for (int i = 0; i < 2; ++i) device->threads_.emplace_back([d = device.get()] { d->io_.run(); });
  const auto executor = device->io_.get_executor();

  auto bridge = bridge::start_bridge(executor);
  if (!bridge) {
    *why = bridge.error().describe();
    return nullptr;
  }
  device->bridge_ = std::move(bridge).value();

  device->relayed_ = signal::make_relayed_payload_channel(executor);
  device->signal_ = signal::start_signal_client(
      executor, device->events_, *device->identity_, signal::SignalConfig{setup.signal_url, std::nullopt, setup.name},
      device->relayed_);

  const std::string display = device->xvfb_->display_name();
  HostPlatform platform;
  platform.capture = std::shared_ptr<capture::CaptureBackend>(capture::x11::make_backend(display));
  platform.open_injector = [display]() -> std::unique_ptr<capture::InputInjector> {
    auto injector = capture::x11::open_injector(display);
    if (!injector) return nullptr;
    return std::move(injector).value();
  };
  auto clipboard = capture::x11::open_clipboard(display);
  if (!clipboard) {
    *why = clipboard.error().describe();
    return nullptr;
  }
  platform.clipboard = std::move(clipboard).value();
  platform.local_mac = [] { return std::optional<std::string>("02:00:00:00:00:01"); };

  auto shared_settings = std::make_shared<SharedSettings>();
  shared_settings->value = setup.settings;
  SessionManagerDeps deps{executor, device->events_, std::make_shared<NoWindows>(), *device->identity_,
                          *device->signal_, device->bridge_, device->dir_, shared_settings, std::move(platform)};
  device->manager_ = SessionManager::create(std::move(deps), setup.manager);
  start_signal_payload_dispatcher(device->manager_, device->relayed_, setup.negotiation);
  return device;
}

bool Device::online(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (signal::signal_status(*signal_).state == "online") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Device::run_void(asio::awaitable<void> op, std::chrono::milliseconds bound) {
  auto future = spawn_flow(io_.get_executor(), std::move(op), asio::use_future);
  if (future.wait_for(bound) != std::future_status::ready) return false;
  future.get();
  return true;
}

bool Device::shut_down(std::chrono::milliseconds bound) {
  if (!manager_) return true;
  auto sessions = run(manager_->list_sessions());
  if (sessions) {
    for (const auto& record : *sessions) run_void(manager_->finish_session(record.session_id));
  }
  relayed_->close();
  std::weak_ptr<SessionManager> weak = manager_;
  manager_.reset();
  signal_.reset();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!weak.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return weak.expired();
}

Device::~Device() {
  shut_down(std::chrono::seconds(3));
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  manager_.reset();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

}  // namespace zr::session::e2e
