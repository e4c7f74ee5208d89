#pragma once
// This process's program file, and replacing the process with a program.
#include <filesystem>
#include <string>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework::detail {

// The program file this process runs. Read while the file is still in place, so a restart after
// an update starts the new file rather than the replaced one; "/proc/self/exe" when unreadable.
std::filesystem::path current_executable();

// execv(program, [program, args...]) with the current environment. Returns only on failure.
Status replace_process(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zr::framework::detail
