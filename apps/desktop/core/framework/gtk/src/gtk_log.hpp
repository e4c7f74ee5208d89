#pragma once
// The backend's logger.
#include <memory>

#include "zr/base/log.hpp"

namespace zr::framework::gtk {

inline std::shared_ptr<spdlog::logger> logger() { return zr::log::get("zavel_remote_lib::framework"); }

}  // namespace zr::framework::gtk
