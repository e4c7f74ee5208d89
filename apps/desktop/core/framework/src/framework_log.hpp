#pragma once
// The framework layer's logger.
#include <memory>

#include <spdlog/logger.h>

namespace zr::framework::detail {

std::shared_ptr<spdlog::logger> framework_log();

}  // namespace zr::framework::detail
