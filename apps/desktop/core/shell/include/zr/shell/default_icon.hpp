#pragma once
// The program's own icon, drawn when it starts: the page's mark (bars of falling length on a
// rounded tile) in white on the accent orange. Being part of the program it is always there,
// for the windows and the tray alike.
#include <cstdint>

#include "zr/framework/types.hpp"

namespace zr::shell {

inline constexpr std::uint32_t kIconSize = 64;

framework::Icon default_icon(std::uint32_t size = kIconSize);

}  // namespace zr::shell
