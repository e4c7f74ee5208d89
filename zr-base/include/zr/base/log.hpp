#pragma once
// Logging: one spdlog logger per target ("zavel_remote_lib::session", ...), all writing to one
// sink, standard error unless the program chooses standard output. The level filter comes from
// SPDLOG_LEVEL (default "info", also for a value that does not parse; per-logger levels
// allowed: "info,zavel_remote_lib::signal=debug"); colour is off when NO_COLOR is set and not
// empty. Records of spdlog's default logger (libraries' plain logging) go to the same sink.
#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace zr::log {

inline constexpr std::string_view kSession = "zavel_remote_lib::session";
inline constexpr std::string_view kSignal = "zavel_remote_lib::signal";
inline constexpr std::string_view kBridge = "zavel_remote_lib::bridge";
inline constexpr std::string_view kUpdate = "zavel_remote_lib::update";

enum class Output { standard_error, standard_output };
enum class Colour {
  automatic,  // only on a terminal
  always,     // escape codes also when redirected
};

struct Setup {
  Output output = Output::standard_error;
  Colour colour = Colour::automatic;
};

// Sets up the shared sink and the level filter once; the first call wins, so a program calls
// it before anything logs. get() calls init() with the defaults.
void init(Setup setup);
void init();
// The logger of a target, created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace zr::log
