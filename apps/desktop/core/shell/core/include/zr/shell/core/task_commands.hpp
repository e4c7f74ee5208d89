#pragma once
// The bodies of the commands that run as tasks on the core's runtime: devices (lookup,
// connect_to, wake_device), sessions (respond_session, end_session, session_info,
// list_sessions), settings (save_settings) and the server status.
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "zr/shell/commands/answer.hpp"
#include "zr/shell/commands/arguments.hpp"
#include "zr/shell/commands/command_table.hpp"
#include "zr/shell/core/app_state.hpp"

namespace zr::shell {

boost::asio::awaitable<Answer> run_task_command(const CommandSpec& spec, Arguments args,
                                                std::shared_ptr<AppState> state);

}  // namespace zr::shell
