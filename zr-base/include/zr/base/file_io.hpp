#pragma once
// The small pieces every file writer of ours shares.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr {

// The system's text for an errno value, for the detail of a Portuguese error.
std::string os_error(int code);

// Writes all of `data` to `fd`, going on after interrupted or partial writes. False on failure,
// with errno telling why.
bool write_all(int fd, std::string_view data);

enum class FileMode { UmaskApplies, Exact };

// Writes `<path>.tmp` with `mode` (narrowed by the umask unless Exact), flushes it, renames it
// over `path` and flushes the folder (best effort): a crash leaves the old file or the new one,
// never half of either. A leftover temporary file, or a link planted under its name, is removed,
// never written through. Failures are `label` with the system's reason; nothing is left behind.
Status replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                    const std::string& label, FileMode how = FileMode::UmaskApplies);

}  // namespace zr
