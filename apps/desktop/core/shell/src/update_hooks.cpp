#include "zr/shell/update_hooks.hpp"

namespace zr::shell {

void spawn_update_task(framework::AppHandle) {}

void run_update_command(framework::AppHandle, Command, AnswerFn answer) {
  answer(answer_error(std::string(kNotYetAvailable)));
}

}  // namespace zr::shell
