#include "zr/shell/core/task_commands.hpp"

namespace zr::shell {

boost::asio::awaitable<Answer> run_task_command(const CommandSpec&, Arguments, std::shared_ptr<AppState>) {
  co_return answer_error(std::string(kNotYetAvailable));
}

}  // namespace zr::shell
