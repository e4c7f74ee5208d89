#pragma once
// The small pieces every file writer of ours shares.
#include <string>
#include <string_view>

namespace zr {

// The system's text for an errno value, for the detail of a Portuguese error.
std::string os_error(int code);

// Writes all of `data` to `fd`, going on after interrupted or partial writes. False on failure,
// with errno telling why.
bool write_all(int fd, std::string_view data);

}  // namespace zr
