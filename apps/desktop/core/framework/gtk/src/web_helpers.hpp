#pragma once
// The helper processes WebKit runs for us (page processes, the network process that keeps the
// page's stored data). They end on their own once the web context goes; the network process
// writes what the pages stored as it ends.
#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zr::framework::gtk {

// The programs of WebKit's helpers start with these names.
inline constexpr std::string_view kAnyWebHelper = "WebKit";
inline constexpr std::string_view kPageProcess = "WebKitWebProcess";

// Our child processes still running whose program name starts with `program_prefix` (exited
// ones are not counted, reaped or not).
std::vector<pid_t> running_web_helpers(std::string_view program_prefix);

// Runs the default main context (WebKit ends its helpers from there) until none of `helpers`
// runs any more, at most for `limit`; true when none does.
bool wait_for_web_helpers(const std::vector<pid_t>& helpers, std::chrono::milliseconds limit);

}  // namespace zr::framework::gtk
