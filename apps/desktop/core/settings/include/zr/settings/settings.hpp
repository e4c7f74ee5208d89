#pragma once
// The settings record (`settings.json`): every user preference, its defaults, the file form,
// the lenient loader and the conversions the shell's settings commands use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::settings {

// Built-in signalling service address; also the reference for the fallback decision.
inline constexpr std::string_view kDefaultServerUrl = "wss://signal.zavel.remote/v1/signal";
static_assert(kDefaultServerUrl.size() == 35);

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Field order is the member order of every JSON text and of the positional (array) form.
struct Settings {
  std::string alias;
  std::string theme = "system";
  std::string language = "auto";
  std::string server_url = std::string(kDefaultServerUrl);
  bool allow_direct = true;
  std::uint16_t direct_port = 7080;
  std::string interactive_access = "always";
  bool unattended_enabled = false;
  bool discovery_lan = true;
  std::uint32_t auto_disconnect_minutes = 0;
  std::string quality = "balanced";
  std::string view_mode = "shrink";
  bool fullscreen_on_start = false;
  std::string show_remote_cursor = "auto";
  bool perm_audio = true;
  bool perm_input = true;
  bool perm_clipboard = true;
  bool perm_files = false;
  bool perm_restart = false;
  bool perm_lock_input = false;
  bool perm_privacy = false;
  bool perm_record = false;
  bool autostart_initialized = false;

  bool operator==(const Settings&) const = default;
};

Settings settings_default();

// Reads `settings.json` of the data directory; any failure (missing, unreadable, malformed)
// gives the defaults. Never writes.
Settings load_settings(const std::filesystem::path& data_dir);

// Writes the pretty form to `settings.json.tmp` and renames it over `settings.json`.
Status save_settings_file(const std::filesystem::path& data_dir, const Settings& settings);

// The strict reader of a settings document (object or positional array form).
Result<Settings> settings_from_json(std::string_view text);

// A JSON object value with the 23 members (keys in byte order, as every nlohmann::json object).
nlohmann::json settings_to_value(const Settings& settings);
// The same rules as the text reader; members are checked in the value's (byte) order of names.
Result<Settings> settings_from_value(const nlohmann::json& value);

// Compact object form, members in declaration order, no white space between tokens.
std::string settings_write_json(const Settings& settings);
// The file form: two-blank indentation, no final line feed. Fails only on a text that is not
// valid UTF-8.
Result<std::string> settings_write_pretty(const Settings& settings);

}  // namespace zr::settings
