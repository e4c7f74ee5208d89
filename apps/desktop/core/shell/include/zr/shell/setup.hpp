#pragma once
// The setup hook, run once on the main thread when the loop is ready: the tray, the update
// task, the data directory, the core (identity, settings, recents, signal client, bridge,
// session manager, payload dispatcher, auto-connect), start at log-in on the first run, the
// "--minimized" start, and the application state every command receives. Its error ends the
// process; the orderly stop runs when the loop has ended.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/shell/core/core_assembly.hpp"

namespace zr::shell {

struct SetupEnvironment {
  std::optional<std::filesystem::path> data_dir;  // ZAVEL_REMOTE_DATA_DIR as it counts
  std::optional<std::string> auto_connect;        // ZAVEL_AUTO_CONNECT as it counts
  std::optional<std::string> compositing;         // ZAVEL_COMPOSITING as it counts
  std::string display;                            // the X display host sessions capture
  // Lets tests shorten the core's timings or take its ports.
  std::function<void(CoreConfig&)> adjust_core;

  static SetupEnvironment from_process();
};

Status setup(framework::AppHandle app, const SetupEnvironment& environment);

// The exit hook: the orderly stop of the core (a no-op when setup never registered it).
void stop_core(framework::AppHandle app);

}  // namespace zr::shell
