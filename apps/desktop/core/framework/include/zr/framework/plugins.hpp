#pragma once
// The plug-ins the program registers: single instance, updater, process control and autostart.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zr/framework/app.hpp"

namespace zr::framework {

// A second start of the program hands its arguments and working directory to the running
// instance, which gets `on_second_instance` on its main thread; the second process exits 0.
class SingleInstancePlugin : public Plugin {
 public:
  using Callback = std::function<void(AppHandle, std::vector<std::string> args, std::string cwd)>;
  explicit SingleInstancePlugin(Callback on_second_instance);
  ~SingleInstancePlugin() override;
  std::string_view name() const override { return "single-instance"; }
  Status initialize(AppHandle app) override;
  void shutdown() override;

 private:
  struct State;
  Callback on_second_instance_;
  std::unique_ptr<State> state_;
};

// Holds the updater's settings from the built-in configuration; the update module uses them.
class UpdaterPlugin : public Plugin {
 public:
  UpdaterPlugin() = default;
  std::string_view name() const override { return "updater"; }
  Status initialize(AppHandle app) override;
  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

// Exit and restart for the page's process operations (the handle offers both to the program).
class ProcessPlugin : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  Status initialize(AppHandle) override { return {}; }
};

// Start at log-in: an XDG autostart entry "<package name>.desktop" in $XDG_CONFIG_HOME/autostart
// whose Exec line starts this executable with `launch_args`.
class AutostartPlugin : public Plugin {
 public:
  explicit AutostartPlugin(std::vector<std::string> launch_args) : launch_args_(std::move(launch_args)) {}
  std::string_view name() const override { return "autostart"; }
  Status initialize(AppHandle app) override;

  // Main thread or any thread: plain file operations.
  Status enable() const;
  Status disable() const;
  Result<bool> is_enabled() const;

 private:
  std::vector<std::string> launch_args_;
  std::filesystem::path entry_path_;
  std::filesystem::path executable_;
  std::string product_name_;
};

}  // namespace zr::framework
