#pragma once
// The program: logging to standard output, the framework with its plug-ins, managed update
// state and hooks, the built-in configuration made on a thread of its own, the window system
// (GTK, or the headless one with "--headless 127.0.0.1:PORT"), then the loop until the program
// is told to end. Returns the process's exit code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/shell/setup.hpp"

namespace zr::shell {

using ContextBuild = std::function<Result<framework::ApplicationContext>()>;
// `build_config` makes the configuration; unset: build_context over the embedded page files.
int run(int argc, char** argv, ContextBuild build_config = {});

// ---- Its parts.

// The framework as the program registers it: the plug-ins in order (single instance only
// without a data-directory override; updater; process control; autostart with "--minimized"),
// the update state, the window-event hook, setup, the command handler and the orderly stop.
framework::Builder program_builder(const SetupEnvironment& environment);

struct ListenAddress {
  std::string address;
  std::uint16_t port = 0;
  bool operator==(const ListenAddress&) const = default;
};
// The value after "--headless" ("ADDRESS:PORT", port 0 = any); nothing without the option.
Result<std::optional<ListenAddress>, std::string> headless_option(const std::vector<std::string>& args);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr int kContextFailureExitCode = 101;

struct ContextFailure {
  std::string message;
  bool thread_not_started = false;  // else the build itself failed
};
// Runs `build` on a thread with an 8 MiB stack and waits for it.
Result<framework::ApplicationContext, ContextFailure> build_on_context_thread(ContextBuild build);

}  // namespace zr::shell
