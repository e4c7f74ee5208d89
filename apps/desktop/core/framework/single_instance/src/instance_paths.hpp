#pragma once
// Where the running instance keeps its lock file and its socket.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

struct InstancePaths {
  std::filesystem::path lock;    // <folder>/<name>.lock
  std::filesystem::path socket;  // <folder>/<name>.sock
};

// True when `xdg_runtime_dir` (may be null) is an absolute path to a folder of `uid` that no one
// else may write to.
bool usable_runtime_dir(const char* xdg_runtime_dir, uid_t uid);

// `xdg_runtime_dir` when it is usable. Otherwise "<temp_root>/<name>-<uid>" is the folder: created 0700,
// and refused when it exists as anything but a folder of `uid` that only `uid` can enter (a
// symbolic link, another user's folder, wider permissions).
Result<std::filesystem::path> instance_directory(const char* xdg_runtime_dir, const std::filesystem::path& temp_root,
                                                 uid_t uid, std::string_view name);

// Fails when the socket's path does not fit a Unix socket address.
Result<InstancePaths> instance_paths(const std::filesystem::path& directory, std::string_view name);

}  // namespace zr::framework::single_instance
