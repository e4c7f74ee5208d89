#pragma once
// The per-user folders of the XDG base-directory rules.
#include <filesystem>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::detail {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. The identifier must be one
// plain name (no "/", not "." or "..").
Result<std::filesystem::path> data_dir_for(std::string_view identifier);
// $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> config_dir();

}  // namespace zr::framework::detail
