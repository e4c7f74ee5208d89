#pragma once
// The plug-ins the program registers: single instance, updater, process control and autostart.
#include <filesystem>
#include <functional>
#include <memory>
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
// SIGTERM (a log-out), SIGINT and SIGHUP end the program as exit(0) does, with a log line; from
// then on these signals have their default effect, so a second one ends the process at once. A
// signal that was ignored when the program started (nohup) stays ignored.
class ProcessPlugin : public Plugin {
 public:
  ProcessPlugin();
  ~ProcessPlugin() override;
  std::string_view name() const override { return "process"; }
  Status initialize(AppHandle app) override;
  void shutdown() override;

 private:
  struct SignalWatch;
  std::unique_ptr<SignalWatch> watch_;
};

// Start at log-in: an XDG autostart entry "<package name>.desktop" in $XDG_CONFIG_HOME/autostart
// whose Exec line starts this executable with `launch_args`. A program in the updater's versions
// folder is named through the `current` link (see versions_layout.hpp), so an install changes
// what the next log-in starts; an entry that an earlier start wrote with a version's own folder
// is rewritten that way when the plug-in starts.
class AutostartPlugin : public Plugin {
 public:
  explicit AutostartPlugin(std::vector<std::string> launch_args) : launch_args_(std::move(launch_args)) {}
  std::string_view name() const override { return "autostart"; }
  Status initialize(AppHandle app) override;

  // Main thread or any thread: plain file operations.
  Status enable() const;
  Status disable() const;
  Result<bool> is_enabled() const;
  // An enabled entry whose program sits in a version's own folder is rewritten to name it
  // through `current`, its other words kept; any other entry (or none) is left alone. The
  // update module calls it after an install; initialize() at every start.
  Status refresh() const;

 private:
  std::vector<std::string> launch_args_;
  std::filesystem::path data_dir_;  // holds the versions folder
  std::filesystem::path entry_path_;
  std::filesystem::path executable_;
  std::string product_name_;
};

}  // namespace zr::framework
