#pragma once
// Small whole-file writes and reads for the framework's own files (the autostart entry).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::detail {

// Writes `<path>.tmp` (mode 0644 before the umask), flushes it, then renames it over `path`:
// a crash leaves the old file or the new one, never half of either.
Status replace_file(const std::filesystem::path& path, std::string_view contents);

// The bytes of a regular file of at most `limit` bytes; nothing on any failure.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace zr::framework::detail
