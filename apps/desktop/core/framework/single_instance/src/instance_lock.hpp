#pragma once
// The lock that says an instance runs: an flock() on a file in the instance folder, held as long
// as the descriptor is open. The kernel drops it when the process ends however it ends, so a
// crashed instance leaves no lock behind; the descriptor is close-on-exec, so a restart by exec
// does not keep it either.
#include <filesystem>
#include <optional>

#include "zr/base/unique_fd.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

// The held lock, or nothing when another instance holds it; an error when the file cannot be
// opened (a symbolic link in its place is not followed).
Result<std::optional<UniqueFd>> try_lock(const std::filesystem::path& path);

}  // namespace zr::framework::single_instance
