#pragma once
// Logging: one spdlog logger per target ("zavel_remote_lib::session", ...), all writing to one
// standard-error sink. The level filter comes from SPDLOG_LEVEL (default "info", per-logger
// levels allowed: "info,zavel_remote_lib::signal=debug"); colour is off when NO_COLOR is set
// and not empty.
#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace zr::log {

inline constexpr std::string_view kSession = "zavel_remote_lib::session";
inline constexpr std::string_view kSignal = "zavel_remote_lib::signal";
inline constexpr std::string_view kBridge = "zavel_remote_lib::bridge";
inline constexpr std::string_view kUpdate = "zavel_remote_lib::update";

// Sets up the shared sink and the level filter. Safe to call more than once; get() calls it.
void init();
// The logger of a target, created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace zr::log
