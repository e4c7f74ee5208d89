#pragma once
// The checks a tray configuration passes before any backend shows it, and the icon's pixels in
// the byte order the status-notifier protocol carries.
#include <cstdint>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/framework/tray.hpp"

namespace zr::framework::tray {

// Largest icon side we accept: hosts draw 16 to 64 pixels; a bigger one is a mistake.
inline constexpr std::uint32_t kMaxIconSide = 1024;

// The icon must have a size and exactly width × height × 4 bytes; every item that is not a
// separator needs an identifier (it is what the menu handler gets); texts are UTF-8 without NUL.
Status check_tray_config(const TrayConfig& config);

// Straight RGBA rows to ARGB32 in network byte order (bytes A, R, G, B per pixel).
std::vector<std::uint8_t> argb32_network_order(const Icon& icon);

}  // namespace zr::framework::tray
