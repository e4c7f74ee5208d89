#include "framework_log.hpp"

#include "zr/base/log.hpp"

namespace zr::framework::detail {

std::shared_ptr<spdlog::logger> framework_log() { return zr::log::get("zavel_remote_lib::framework"); }

}  // namespace zr::framework::detail
