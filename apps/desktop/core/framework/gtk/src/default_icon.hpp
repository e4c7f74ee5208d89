#pragma once
// The application icon every window shows, from the context's straight RGBA pixels.
#include "zr/base/result.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework::gtk {

// Fails, setting nothing, when the pixel count does not match the size.
Status set_default_icon(const Icon& icon);

}  // namespace zr::framework::gtk
