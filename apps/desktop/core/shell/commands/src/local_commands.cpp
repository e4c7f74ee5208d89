#include "zr/shell/commands/local_commands.hpp"

#include <algorithm>

#include "zr/base/log.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/commands/product.hpp"

namespace zr::shell {
namespace {

inline constexpr std::string_view kNoAutostart = "inicialização automática indisponível";

// The answer of the list commands: a copy annotated with saved passwords, newest first.
Answer annotated(const LocalState& state, std::vector<settings::RecentSession> copy) {
  return settings::recent_session_write_json(settings::annotate_recents(state.data_dir, std::move(copy)));
}

Answer status_answer(const Status& status) {
  if (!status) return answer_error(status.error().describe());
  return answer_null();
}

// The settings could not be written: the new password must not stay usable, now or after a
// restart. The previous secrets.json goes back; when it cannot, the file is removed, which
// leaves no password at all (an unlink needs no free space, where a write may find none).
void withdraw_new_password(LocalState& state, const settings::Secrets& previous, bool was_enabled) {
  Status restored = state.secrets_file.save(state.data_dir, previous);
  if (restored) return;
  auto log = log::get(log::kSession);
  log->error("senha de acesso não assistido: não foi possível restaurar a anterior: {}", restored.error().describe());
  if (was_enabled) {
    // The host accepts no password while the flag is off in memory.
    std::lock_guard lock(state.settings->mutex);
    state.settings->value.unattended_enabled = false;
  }
  if (Status removed = state.secrets_file.remove(state.data_dir); !removed) {
    log->error("senha de acesso não assistido: nada pôde ser gravado nem removido; a nova senha segue em "
               "secrets.json: {}", removed.error().describe());
    return;
  }
  log->warn("senha de acesso não assistido: secrets.json removido; nenhuma senha fica guardada");
}

}  // namespace

Answer quit_app(const AppControl& app) {
  if (app.exit) app.exit(0);
  return answer_null();
}

Answer app_version() { return answer_text(kVersion); }

Answer get_identity(const LocalState& state) {
  return crypto::identity_info_write_json(crypto::identity_public_info(state.identity));
}

Answer get_settings(const LocalState& state) { return settings::settings_write_json(state.settings->copy()); }

Answer add_recent(LocalState& state, const std::string& device_id, const std::optional<std::string>& alias) {
  std::lock_guard lock(state.recents->mutex);
  auto& list = state.recents->list;
  list = settings::load_recents(state.data_dir);
  const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.device_id == device_id; });
  if (entry != list.end()) {
    entry->last_seen = settings::unix_now_secs();
    if (alias) entry->alias = alias;
  } else {
    list.push_back(settings::RecentSession{device_id, alias, settings::unix_now_secs(), false, std::nullopt, false});
  }
  if (Status saved = settings::save_recents(state.data_dir, list); !saved) return answer_error(saved.error().describe());
  return annotated(state, list);
}

Answer list_recent(LocalState& state) {
  std::vector<settings::RecentSession> read = settings::load_recents(state.data_dir);
  std::lock_guard lock(state.recents->mutex);
  state.recents->list = read;
  return annotated(state, std::move(read));
}

Answer toggle_favorite(LocalState& state, const std::string& device_id) {
  std::lock_guard lock(state.recents->mutex);
  auto& list = state.recents->list;
  list = settings::load_recents(state.data_dir);
  const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.device_id == device_id; });
  if (entry != list.end()) entry->favorite = !entry->favorite;
  if (Status saved = settings::save_recents(state.data_dir, list); !saved) return answer_error(saved.error().describe());
  return annotated(state, list);
}

Answer remove_recent(LocalState& state, const std::string& device_id) {
  std::lock_guard lock(state.recents->mutex);
  auto& list = state.recents->list;
  list = settings::load_recents(state.data_dir);
  std::erase_if(list, [&](const auto& e) { return e.device_id == device_id; });
  if (Status saved = settings::save_recents(state.data_dir, list); !saved) return answer_error(saved.error().describe());
  (void)settings::forget_access_password(state.data_dir, device_id);
  return annotated(state, list);
}

Answer has_saved_password(const LocalState& state, const std::string& device_id) {
  return answer_bool(settings::has_saved_password(state.data_dir, device_id));
}

Answer remember_access_password(const LocalState& state, const std::string& device_id, const std::string& password) {
  return status_answer(settings::remember_access_password(state.data_dir, state.identity, device_id, password));
}

Answer forget_access_password(const LocalState& state, const std::string& device_id) {
  return status_answer(settings::forget_access_password(state.data_dir, device_id));
}

Answer remember_device_mac(const LocalState& state, const std::string& device_id, const std::string& mac) {
  settings::remember_device_mac(state.data_dir, device_id, mac, *state.events);
  return answer_null();
}

Answer is_autostart(const AppControl& app) {
  if (!app.autostart) return answer_bool(false);
  auto enabled = app.autostart->is_enabled();
  return answer_bool(enabled && *enabled);
}

Answer set_autostart(const AppControl& app, bool enabled) {
  if (!app.autostart) return answer_error(std::string(kNoAutostart));
  return status_answer(enabled ? app.autostart->enable() : app.autostart->disable());
}

Answer set_unattended_password(LocalState& state, const std::string& password) {
  auto hash = settings::hash_unattended_password(password);
  if (!hash) return answer_error(hash.error().message);

  const settings::Secrets previous = settings::load_secrets(state.data_dir);
  if (Status saved = state.secrets_file.save(state.data_dir, settings::Secrets{*hash}); !saved) {
    return answer_error(saved.error().describe());
  }
  Status written;
  bool was_enabled = false;
  {
    std::lock_guard lock(state.settings->mutex);
    was_enabled = state.settings->value.unattended_enabled;
    settings::Settings changed = state.settings->value;
    changed.unattended_enabled = true;
    written = settings::save_settings_file(state.data_dir, changed);
    if (written) state.settings->value = std::move(changed);
  }
  if (written) return answer_null();
  withdraw_new_password(state, previous, was_enabled);
  return answer_error(written.error().describe());
}

Answer clear_unattended_password(LocalState& state) {
  settings::Secrets secrets = settings::load_secrets(state.data_dir);
  secrets.unattended_hash.reset();
  if (Status saved = state.secrets_file.save(state.data_dir, secrets); !saved) return answer_error(saved.error().describe());
  std::lock_guard lock(state.settings->mutex);
  state.settings->value.unattended_enabled = false;
  return status_answer(settings::save_settings_file(state.data_dir, state.settings->value));
}

Answer has_unattended_password(const LocalState& state) {
  return answer_bool(settings::load_secrets(state.data_dir).unattended_hash.has_value());
}

Answer run_main_thread_command(const CommandSpec& spec, const Arguments& args, LocalState* state,
                               const AppControl& app) {
  switch (spec.command) {
    case Command::quit_app: return quit_app(app);
    case Command::app_version: return app_version();
    case Command::is_autostart: return is_autostart(app);
    case Command::set_autostart: return set_autostart(app, args.boolean(0));
    default: break;
  }
  if (!state) return answer_error("estado do aplicativo indisponível");
  LocalState& s = *state;
  switch (spec.command) {
    case Command::add_recent: return add_recent(s, args.text(0), args.optional_text(1));
    case Command::list_recent: return list_recent(s);
    case Command::get_identity: return get_identity(s);
    case Command::get_settings: return get_settings(s);
    case Command::remove_recent: return remove_recent(s, args.text(0));
    case Command::toggle_favorite: return toggle_favorite(s, args.text(0));
    case Command::has_saved_password: return has_saved_password(s, args.text(0));
    case Command::remember_device_mac: return remember_device_mac(s, args.text(0), args.text(1));
    case Command::forget_access_password: return forget_access_password(s, args.text(0));
    case Command::set_unattended_password: return set_unattended_password(s, args.text(0));
    case Command::has_unattended_password: return has_unattended_password(s);
    case Command::remember_access_password: return remember_access_password(s, args.text(0), args.text(1));
    case Command::clear_unattended_password: return clear_unattended_password(s);
    default: return answer_error("comando " + std::string(spec.name) + ": não roda no processo principal");
  }
}

}  // namespace zr::shell
