#include "web_helpers.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>

namespace zr::framework::gtk {
namespace {

std::string read_first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line, '\0');  // cmdline separates with NUL; other files end with a newline
  return line;
}

// Running: not gone, and not a zombie (an exited process nobody reaped yet).
bool is_running(pid_t pid) {
  const std::string stat = read_first_line("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

bool runs_program(pid_t pid, std::string_view program_prefix) {
  const std::string program = read_first_line("/proc/" + std::to_string(pid) + "/cmdline");
  return std::filesystem::path(program).filename().string().rfind(program_prefix, 0) == 0;
}

}  // namespace

std::vector<pid_t> running_web_helpers(std::string_view program_prefix) {
  std::vector<pid_t> helpers;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::istringstream children(read_first_line(task.path() / "children"));
    pid_t pid = 0;
    while (children >> pid) {
      if (runs_program(pid, program_prefix) && is_running(pid)) helpers.push_back(pid);
    }
  }
  return helpers;
}

bool wait_for_web_helpers(const std::vector<pid_t>& helpers, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool any = false;
    for (const pid_t pid : helpers) any = any || is_running(pid);
    if (!any) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

}  // namespace zr::framework::gtk
