#pragma once
// The framework operations the page may call: 102 of them by area, each for the windows
// "main" and "session-*", and only for pages served from our own assets. Start at log-in is
// not among them; the page reaches it only through the program's own commands.
#include <span>
#include <string_view>

#include "zr/framework/capabilities.hpp"

namespace zr::shell {

inline constexpr std::size_t kGrantCount = 102;

std::span<const std::string_view> granted_operations();
framework::CapabilityList capability_list();

}  // namespace zr::shell
