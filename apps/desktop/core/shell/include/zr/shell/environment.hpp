#pragma once
// What the program reads from its environment, and the rule every such value follows: it
// counts as set only when it exists, is valid UTF-8 and is not empty.
#include <filesystem>
#include <optional>
#include <string>

#include "zr/base/result.hpp"

namespace zr::shell {

std::optional<std::string> env_value(const char* name);

// ZAVEL_REMOTE_DATA_DIR as it counts: several instances then run side by side, each with the
// data directory it names.
std::optional<std::filesystem::path> data_dir_override();
// ZAVEL_AUTO_CONNECT as it counts, unchanged.
std::optional<std::string> auto_connect_target();
// ZAVEL_COMPOSITING as it counts ("software" or "accelerated" force how the windows composite;
// tests set it), unchanged.
std::optional<std::string> compositing_override();
// The per-user data directory of the application: $XDG_DATA_HOME/<identifier>, else
// ~/.local/share/<identifier>.
Result<std::filesystem::path> per_user_data_dir();

}  // namespace zr::shell
