#pragma once
// The framework's command handler: every command call of every window goes to the dispatcher,
// with the application as its host (the registered state, exit, start at log-in, the updater's
// commands), and the dispatcher's one answer goes back through the call's responder.
#include "zr/framework/app.hpp"
#include "zr/framework/command.hpp"

namespace zr::shell {

bool invoke_handler(framework::AppHandle app, framework::CommandCall& call);

}  // namespace zr::shell
