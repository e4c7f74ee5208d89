#pragma once
// The one entry of every command a page calls: the name is looked up in the command table, the
// arguments are read by kind, and the body runs on the main thread (answering before the
// dispatcher returns) or as a task on the core's runtime (answering when it ends, never holding
// up a later main-thread command). Every handled call is answered exactly once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"
#include "zr/shell/commands/answer.hpp"
#include "zr/shell/commands/command_table.hpp"
#include "zr/shell/commands/local_state.hpp"
#include "zr/shell/core/app_state.hpp"

namespace zr::shell {

using AnswerFn = std::function<void(Answer)>;

// What the dispatcher needs of the running application.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  // The registered state, or the framework's text for a state not registered (yet).
  virtual Result<std::shared_ptr<AppState>, std::string> app_state() = 0;
  // Exit and start at log-in.
  virtual AppControl app_control() = 0;
  // check_update and install_update, whose bodies belong to the updater.
  virtual void run_update_command(Command command, AnswerFn answer) = 0;
};

// False when `name` is no command (nothing is answered then); true otherwise, and `answer` is
// called exactly once, now or from the task.
bool dispatch(CommandHost& host, std::string_view name, const nlohmann::json& args, AnswerFn answer);

}  // namespace zr::shell
