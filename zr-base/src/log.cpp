#include "zr/base/log.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace zr::log {
namespace {

std::once_flag g_init_once;
// The one sink every logger shares; set once by init() and never replaced.
std::shared_ptr<spdlog::sinks::sink> g_sink;

bool colour_disabled() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

}  // namespace

void init() {
  std::call_once(g_init_once, [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
        colour_disabled() ? spdlog::color_mode::never : spdlog::color_mode::automatic);
    g_sink = sink;
    spdlog::set_level(spdlog::level::info);
    spdlog::cfg::load_env_levels();  // SPDLOG_LEVEL; applies to loggers made afterwards too
  });
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  init();
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  static std::mutex create_mutex;
  std::lock_guard lock(create_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, g_sink);
  spdlog::initialize_logger(logger);  // registers it and applies the environment's level
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %n: %v", spdlog::pattern_time_type::utc);
  return logger;
}

}  // namespace zr::log
