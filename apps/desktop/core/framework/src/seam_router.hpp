#pragma once
// One seam message from a page, from text to its one reply: a framework operation (a name with
// a "."), checked against the capability list, or an application command for the invoke handler.
#include <functional>
#include <string>

namespace zr::framework {
class AppCore;
}

namespace zr::framework::detail {

// Main thread. `reply` is called at most once, always from a queued main-thread task.
void route_page_message(AppCore& core, const std::string& label, bool local_origin, std::string text,
                        std::function<void(std::string reply_text)> reply);

// The framework's error texts, naming the operation or command.
std::string refused_operation_text(std::string_view operation);
std::string unknown_command_text(std::string_view command);
inline constexpr const char* kUnsupported = "sem suporte nesta plataforma";

}  // namespace zr::framework::detail
