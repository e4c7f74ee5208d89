#pragma once
// The commands a page may call and the events it may hear: one table each, the only place
// where both vocabularies are written down. Names are matched byte for byte.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zr::shell {

// What the JSON value under an argument key must be.
enum class ArgKind {
  text,           // a string
  optional_text,  // a string, null or an absent key
  boolean,        // true or false
  permissions,    // an object of booleans by field name, or an array of booleans in field order
  object,         // a JSON object (any keys, any values)
};

// Main thread: the body runs inside the dispatcher and answers before it returns (bounded
// local work). Task: the body runs on the runtime and answers when it ends (it may wait on the
// network or another device).
enum class RunsOn { main_thread, task };

enum class Command {
  lookup,
  quit_app,
  add_recent,
  connect_to,
  list_recent,
  end_session,
  app_version,
  wake_device,
  get_identity,
  get_settings,
  session_info,
  check_update,
  is_autostart,
  save_settings,
  remove_recent,
  list_sessions,
  set_autostart,
  install_update,
  toggle_favorite,
  respond_session,
  get_server_status,
  has_saved_password,
  remember_device_mac,
  forget_access_password,
  set_unattended_password,
  has_unattended_password,
  remember_access_password,
  clear_unattended_password,
};

struct ArgSpec {
  std::string_view key;  // as the page passes it (camelCase)
  ArgKind kind;
};

struct CommandSpec {
  Command command;
  std::string_view name;
  std::span<const ArgSpec> args;  // read in this order
  RunsOn runs_on;
  // Whether the body needs the application state (the others use only the application).
  bool needs_state;
};

inline constexpr std::size_t kCommandCount = 28;

// Every command, in the order of the Command enumeration.
std::span<const CommandSpec> command_table();
// The command with exactly this name; nothing for any other text (letter case and blanks
// count).
const CommandSpec* find_command(std::string_view name);
const CommandSpec& spec_of(Command command);

// The events the program sends to every window.
inline constexpr std::array<std::string_view, 10> kEvents = {
    "server-status",   "server-error",    "wake-result",      "session-request", "session-request-expired",
    "session-state",   "update-available", "update-progress", "update-installed", "recents-changed",
};

}  // namespace zr::shell
