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

// Timestamp, level, target, message.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %n: %v";

bool colour_disabled() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

spdlog::color_mode colour_mode(Colour colour) {
  if (colour_disabled()) return spdlog::color_mode::never;
  return colour == Colour::always ? spdlog::color_mode::always : spdlog::color_mode::automatic;
}

}  // namespace

void init(Setup setup) {
  std::call_once(g_init_once, [setup] {
    const auto mode = colour_mode(setup.colour);
    if (setup.output == Output::standard_output) {
      g_sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    } else {
      g_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    }
    // Libraries' plain logging (spdlog's default logger) lands in the same place.
    auto plain = std::make_shared<spdlog::logger>("", g_sink);
    plain->set_pattern(kPattern, spdlog::pattern_time_type::utc);
    spdlog::set_default_logger(plain);
    spdlog::set_level(spdlog::level::info);
    // SPDLOG_LEVEL; applies to loggers made afterwards too. Level names it does not know are
    // skipped, so a value that does not parse leaves "info".
    spdlog::cfg::load_env_levels();
  });
}

void init() { init(Setup{}); }

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  init();
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  static std::mutex create_mutex;
  std::lock_guard lock(create_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, g_sink);
  spdlog::initialize_logger(logger);  // registers it and applies the environment's level
  logger->set_pattern(kPattern, spdlog::pattern_time_type::utc);
  return logger;
}

}  // namespace zr::log
