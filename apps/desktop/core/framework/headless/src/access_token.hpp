#pragma once
// The per-run secrets of the headless server: the token written to headless-ui.json and the
// value of the session cookie a window's page gets.
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::headless {

// 32 lowercase hexadecimal characters (16 bytes of OpenSSL's generator).
Result<std::string> random_token();

// Compares a presented secret with ours in time that does not depend on where they differ.
bool same_secret(std::string_view presented, std::string_view ours);

}  // namespace zr::framework::headless
