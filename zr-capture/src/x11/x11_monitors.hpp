#pragma once
// RandR monitor list of a connection.
#include <vector>

#include "zr/capture/monitors.hpp"
#include "zr/base/result.hpp"

#include <X11/Xlib.h>

namespace zr::capture::x11 {

// The active RandR monitors of the default screen, in the server's order.
std::vector<OutputDesc> read_outputs(Display* display);

}  // namespace zr::capture::x11
