#pragma once
// Update checking and installation for the shell: the periodic check task, the check_update and
// install_update command bodies, and their events ("update-available", "update-progress",
// "update-installed"). Everything the module needs of the running application comes in an
// UpdateEnvironment, which environment_of() fills from the framework's handle.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/updater/updater.hpp"
#include "zr/shell/update/update_info.hpp"
#include "zr/shell/update/update_state.hpp"

namespace zr::shell::update {

inline constexpr std::string_view kNothingPending = "nenhuma atualização pendente";

struct UpdateEnvironment {
  boost::asio::any_io_executor executor;
  framework::UpdaterSettings settings;  // the built-in configuration's
  std::string current_version;          // the package version
  framework::updater::UpdaterOptions options;
  std::filesystem::path data_dir;         // holds versions/ of an updatable installation
  std::filesystem::path running_program;  // this process's executable
  std::vector<std::string> args;          // this start's arguments
  std::function<void(std::string_view event, std::string payload_json)> emit;
  // Right after the new version is in place: what must follow it (the start at log-in entry).
  std::function<void()> installed;
  // Does not return in the program.
  std::function<void(std::filesystem::path program, std::vector<std::string> args)> restart;
};

// The arguments of the restart after an install: this start's, without "--minimized". The user
// has just asked for the update in a visible window, and the new version should come up so.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);

struct UpdateTimings {
  std::chrono::milliseconds first{std::chrono::seconds(8)};       // after start
  std::chrono::milliseconds interval{std::chrono::seconds(600)};  // after each check ends
};

// Waits; false once the runtime is stopping. Tests pass their own clock.
using Sleep = std::function<boost::asio::awaitable<bool>(std::chrono::milliseconds)>;
Sleep steady_sleep();

// A command's answer: the result as JSON text, or the error text the page shows.
using CommandAnswer = Result<std::string, std::string>;

// One check: nothing newer, or the found release (stored as pending, logged and announced).
boost::asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> check_for_update(const UpdateEnvironment& env,
                                                                                         UpdateState& state);

// 8 s after start, then 600 s after each check ends; failures are logged as warnings. Ends only
// when `sleep` says the runtime stops.
boost::asio::awaitable<void> update_check_task(UpdateEnvironment env, std::shared_ptr<UpdateState> state,
                                               UpdateTimings timings = {}, Sleep sleep = steady_sleep());

// check_update: the UpdateInfo object, or null.
boost::asio::awaitable<CommandAnswer> check_update(const UpdateEnvironment& env, UpdateState& state);
// install_update: download with progress, verify, install, "update-installed", restart (with
// restart_arguments()). Its answer is an error text; on success the program restarts (the null
// answer may not arrive).
boost::asio::awaitable<CommandAnswer> install_update(const UpdateEnvironment& env, UpdateState& state);

// ---- On the framework.
// From the handle: the updater plug-in's settings (with the test override where allowed), the
// package version, the data area, this executable, events to every window, restart.
UpdateEnvironment environment_of(const framework::AppHandle& app);
// Spawns update_check_task on the runtime (setup calls it once).
void start_update_check_task(const framework::AppHandle& app);
// Runs check_update (install = false) or install_update as a task; `answer` gets its answer.
void run_update_command(const framework::AppHandle& app, bool install, std::function<void(CommandAnswer)> answer);

}  // namespace zr::shell::update
