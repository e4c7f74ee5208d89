#include "e2e_device.hpp"

#include <cstdlib>
#include <fstream>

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

std::size_t threads_named(const std::string& name) {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    count += std::getline(comm, line) && line == name;
  }
  return count;
}

std::unique_ptr<Device> Device::start(DeviceSetup setup, std::string* why) {
  std::unique_ptr<Device> device(new Device());
  device->xvfb_ = capture::testing::XvfbServer::start(setup.screen_width, setup.screen_height, why);
  if (!device->xvfb_) return nullptr;
  std::string pattern = (std::filesystem::temp_directory_path() / ("zr-e2e-" + setup.name + "-XXXXXX")).string();
  device->dir_ = ::mkdtemp(pattern.data());
  // What a user's earlier runs would have left in the data directory.
  setup.settings.server_url = setup.signal_url;
  if (!settings::save_settings_file(device->dir_, setup.settings)) {
    *why = "cannot write settings.json";
    return nullptr;
  }
  if (setup.unattended_password) {
    auto hash = settings::hash_unattended_password(*setup.unattended_password);
    if (!hash || !settings::save_secrets(device->dir_, settings::Secrets{*hash})) {
      *why = "cannot store the unattended password";
      return nullptr;
    }
  }

  shell::CoreConfig config;
  config.data_dir = device->dir_;
  config.display = device->xvfb_->display_name();
  config.events = device->events_;
  config.windows = std::make_shared<NoWindows>();
  config.runtime_threads = 2;
  config.manager = setup.manager;
  config.negotiation = setup.negotiation;
  config.local_mac = [] { return std::optional<std::string>("02:00:00:00:00:01"); };
  auto core = shell::CoreAssembly::start(std::move(config));
  if (!core) {
    *why = core.error().describe();
    return nullptr;
  }
  device->core_ = std::move(core).value();
  return device;
}

bool Device::online(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (signal::signal_status(*core_->signal()).state == "online") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Device::run_void(asio::awaitable<void> op, std::chrono::milliseconds bound) {
  auto future = spawn_flow(core_->executor(), std::move(op), asio::use_future);
  if (future.wait_for(bound) != std::future_status::ready) return false;
  future.get();
  return true;
}

bool Device::shut_down() {
  if (!core_) return true;
  std::weak_ptr<SessionManager> engine = core_->sessions();
  const bool stopped = core_->stop().ok();
  return stopped && engine.expired();
}

Device::~Device() {
  if (core_) (void)core_->stop();
  core_.reset();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

}  // namespace zr::session::e2e
