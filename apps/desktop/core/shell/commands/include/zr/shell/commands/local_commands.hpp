#pragma once
// The seventeen commands that run on the main thread: identity, settings as stored, recent and
// favourite devices, saved access passwords, the unattended-access password, start at log-in,
// the version and quitting. Each reads and writes whole files of the data directory at the
// moment it runs.
#include <optional>
#include <string>

#include "zr/shell/commands/answer.hpp"
#include "zr/shell/commands/arguments.hpp"
#include "zr/shell/commands/command_table.hpp"
#include "zr/shell/commands/local_state.hpp"

namespace zr::shell {

Answer quit_app(const AppControl& app);
Answer app_version();
Answer get_identity(const LocalState& state);
Answer get_settings(const LocalState& state);
Answer add_recent(LocalState& state, const std::string& device_id, const std::optional<std::string>& alias);
Answer list_recent(LocalState& state);
// Both reload recents.json under the cache's lock before they change and write it, so a MAC
// address stored meanwhile (remember_device_mac writes the file, not the cache) is kept.
Answer toggle_favorite(LocalState& state, const std::string& device_id);
Answer remove_recent(LocalState& state, const std::string& device_id);
Answer has_saved_password(const LocalState& state, const std::string& device_id);
Answer remember_access_password(const LocalState& state, const std::string& device_id, const std::string& password);
Answer forget_access_password(const LocalState& state, const std::string& device_id);
Answer remember_device_mac(const LocalState& state, const std::string& device_id, const std::string& mac);
Answer is_autostart(const AppControl& app);
Answer set_autostart(const AppControl& app, bool enabled);
// When settings.json cannot be written, the previous hash is put back and unattended_enabled
// keeps its old value, so unattended access is never live while the call reports a failure.
// Should the old hash not go back either, secrets.json is removed: no password is stored then,
// and none becomes live at the next start. Only when that fails too does the new hash stay on
// disk, with an error in the log.
Answer set_unattended_password(LocalState& state, const std::string& password);
Answer clear_unattended_password(LocalState& state);
Answer has_unattended_password(const LocalState& state);

// Runs a main-thread command with its read arguments. `state` may be null only for the
// commands that do not need it.
Answer run_main_thread_command(const CommandSpec& spec, const Arguments& args, LocalState* state,
                               const AppControl& app);

}  // namespace zr::shell
