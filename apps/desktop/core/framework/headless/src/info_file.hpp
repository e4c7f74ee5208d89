#pragma once
// headless-ui.json: how a test (or a person) finds the headless server of this run and proves it
// may use it. It holds the token, so it is created 0600 and never exists with wider rights.
#include <filesystem>
#include <string>

#include "zr/base/result.hpp"

namespace zr::framework::headless {

// {"base": "...", "token": "..."}
std::string info_file_text(const std::string& base, const std::string& token);

// Writes `dir`/`name` through `name`.tmp (created afresh with mode 0600, flushed), then renames
// it into place, so a reader sees either no file or the whole of it. Creates `dir` (0700) when
// it is missing.
Status write_secret_file(const std::filesystem::path& dir, const std::string& name, const std::string& contents);

}  // namespace zr::framework::headless

namespace zr::framework::headless {

// Removes `dir`/`name` if it still holds `contents`: a later run's file is left alone.
void remove_file_holding(const std::filesystem::path& dir, const std::string& name, const std::string& contents);

}  // namespace zr::framework::headless
