#pragma once
// The second start's side: connect to the running instance, send the message, wait for its
// answer. Blocking, with one deadline over the whole exchange (it runs before the loop starts).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

// Succeeds once the instance behind `socket_path`, run by `expected_uid`, has answered "ZROK".
Status hand_over(const std::filesystem::path& socket_path, std::string_view message, uid_t expected_uid,
                 std::chrono::milliseconds timeout);

}  // namespace zr::framework::single_instance
