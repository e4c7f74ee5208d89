#include "program_env.hpp"

#include <fstream>
#include <optional>

#include "loopback.hpp"
#include "xvfb_server.hpp"

namespace zr::program_test {

std::string test_display(std::string* why) {
  static std::string reason;
  static std::optional<capture::testing::XvfbServer> server =
      capture::testing::XvfbServer::start(1280, 800, &reason);
  if (!server) {
    if (why) *why = reason;
    return {};
  }
  return server->display_name();
}

ProgramOptions program_options(const std::filesystem::path& data_dir, const std::filesystem::path& home,
                               const std::filesystem::path& log) {
  ProgramOptions options;
  options.program = kProgram;
  options.log = log;
  options.set_env = {
      {"ZAVEL_REMOTE_DATA_DIR", data_dir.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"NO_COLOR", "1"},
      {"SPDLOG_LEVEL", "info"},
      // The update check (8 s after the start) asks a loopback port nobody serves, not the
      // service's host; test builds take the feed from here.
      {"ZAVEL_UPDATE_TEST_FEED", "https://127.0.0.1:9/latest.json"},
      // Sanitized builds only: whole stacks, so the foreign libraries' reports can be told apart.
      {"LSAN_OPTIONS", std::string("suppressions=") + ZR_LSAN_SUPPRESSIONS + ":fast_unwind_on_malloc=0"},
  };
  options.unset_env = {"ZAVEL_AUTO_CONNECT", "DISPLAY", "GTK_MODULES", "LD_PRELOAD"};
  return options;
}

void write_settings(const std::filesystem::path& data_dir, nlohmann::json values) {
  if (!values.contains("server_url")) {
    values["server_url"] = "ws://127.0.0.1:" + std::to_string(free_loopback_port()) + "/v1/signal";
  }
  std::ofstream(data_dir / "settings.json") << values.dump();
}

}  // namespace zr::program_test
