#pragma once
// The headless transport of the seam script (transport_headless.js), compiled into the program.
#include <string_view>

namespace zr::framework::headless {

std::string_view transport_headless_js();

}  // namespace zr::framework::headless
