#pragma once
// Where the updater joins the shell: the managed update state, the task setup starts, and the
// two update commands. The update checking and installation fill these in; until then the task
// does nothing and both commands answer "ainda não disponível".
#include <mutex>
#include <optional>
#include <string>

#include "zr/framework/app.hpp"
#include "zr/shell/core/dispatcher.hpp"

namespace zr::shell {

// A newer release found by the latest check that found one.
struct UpdateInfo {
  std::string version;
  std::string current;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

// Managed state, registered empty at start; not persisted.
struct UpdateState {
  std::mutex mutex;
  std::optional<UpdateInfo> pending;
};

// Setup's step 2: the periodic update check, started with a copy of the application handle.
void spawn_update_task(framework::AppHandle app);

// check_update and install_update.
void run_update_command(framework::AppHandle app, Command command, AnswerFn answer);

}  // namespace zr::shell
