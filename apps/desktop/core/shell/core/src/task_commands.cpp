#include "zr/shell/core/task_commands.hpp"

#include "zr/session/viewer/viewer_session.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/commands/device_checks.hpp"
#include "zr/shell/commands/records_json.hpp"
#include "zr/shell/commands/settings_patch.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/signal/wake_on_lan.hpp"

namespace zr::shell {
namespace {

namespace asio = boost::asio;

inline constexpr std::string_view kStopping = "o aplicativo está encerrando";

// What the bodies use of the core, copied at the start: the stop may release the core's own
// references meanwhile.
struct Core {
  std::shared_ptr<session::SessionManager> sessions;
  signal::SignalClient signal;
};

std::optional<Core> running_core(const AppState& state) {
  const auto& core = *state.core;
  if (!core.sessions() || !core.signal()) return std::nullopt;
  return Core{core.sessions(), *core.signal()};
}

asio::awaitable<Answer> lookup(Core core, std::string typed) {
  auto id = checked_device_id(typed);
  if (!id) co_return answer_error(id.error());
  auto found = co_await signal::signal_lookup(core.signal, std::move(id).value());
  if (!found) co_return answer_error(found.error());
  co_return lookup_result_json(*found);
}

asio::awaitable<Answer> connect_to(Core core, std::shared_ptr<AppState> state, std::string typed) {
  auto id = checked_device_id(typed);
  if (!id) co_return answer_error(id.error());
  if (*id == state->local.identity.device_id()) co_return answer_error(std::string(kOwnIdText));
  auto started = co_await session::start_viewer_session(core.sessions, std::move(id).value());
  if (!started) co_return answer_error(started.error());
  co_return answer_text(*started);
}

asio::awaitable<Answer> wake_device(Core core, std::shared_ptr<AppState> state, std::string device_id,
                                    std::optional<std::string> mac_argument) {
  auto mac = wake_mac_text(state->local.data_dir, device_id, mac_argument);
  if (!mac) co_return answer_error(mac.error());
  if (!signal::magic_packet(*mac)) co_return answer_error(std::string(kInvalidMac));
  // The local broadcast may fail (no network); the helpers through the server still try.
  (void)signal::send_magic_packet(*mac, state->core->wake_destination());
  std::string mac_text = std::move(mac).value();
  co_await signal::signal_wake(core.signal, std::move(device_id), std::move(mac_text));
  co_return answer_null();
}

asio::awaitable<Answer> save_settings(Core core, std::shared_ptr<AppState> state, nlohmann::json patch) {
  auto outcome = apply_settings_patch(*state->local.settings, state->local.data_dir, patch);
  if (!outcome) co_return answer_error(outcome.error());
  if (outcome->connection_changed) {
    // With the settings lock released: the configuration's lock is the signal task's too.
    core.signal.config->set(signal::signal_config_for(outcome->stored.server_url, outcome->stored.alias));
    co_await signal::signal_reconnect(core.signal);
  }
  co_return settings::settings_write_json(outcome->stored);
}

asio::awaitable<Answer> respond_session(Core core, std::string session_id, bool accept,
                                        protocol::Permissions permissions) {
  Status answered = co_await core.sessions->respond_session(std::move(session_id), accept, permissions);
  if (!answered) co_return answer_error(answered.error().message);
  co_return answer_null();
}

asio::awaitable<Answer> session_info(Core core, std::string session_id) {
  auto info = co_await core.sessions->session_info(std::move(session_id));
  if (!info) co_return answer_error(info.error().message);
  co_return session::session_info_write_json(*info);
}

asio::awaitable<Answer> end_session(Core core, std::string session_id) {
  co_await core.sessions->finish_session(std::move(session_id));
  co_return answer_null();
}

}  // namespace

// Every argument is copied into a named value before a body is awaited: g++ 12 mishandles
// temporaries that live across a co_await.
asio::awaitable<Answer> run_task_command(const CommandSpec& spec, Arguments args, std::shared_ptr<AppState> state) {
  auto running = running_core(*state);
  if (!running) co_return answer_error(std::string(kStopping));
  Core core = std::move(*running);
  switch (spec.command) {
    case Command::lookup: {
      std::string id = args.text(0);
      co_return co_await lookup(std::move(core), std::move(id));
    }
    case Command::connect_to: {
      std::string id = args.text(0);
      co_return co_await connect_to(std::move(core), state, std::move(id));
    }
    case Command::wake_device: {
      std::string id = args.text(0);
      std::optional<std::string> mac = args.optional_text(1);
      co_return co_await wake_device(std::move(core), state, std::move(id), std::move(mac));
    }
    case Command::save_settings: {
      nlohmann::json patch = args.json(0);
      co_return co_await save_settings(std::move(core), state, std::move(patch));
    }
    case Command::get_server_status:
      co_return signal::server_status_write_json(signal::signal_status(core.signal));
    case Command::respond_session: {
      std::string id = args.text(0);
      co_return co_await respond_session(std::move(core), std::move(id), args.boolean(1), args.permissions(2));
    }
    case Command::end_session: {
      std::string id = args.text(0);
      co_return co_await end_session(std::move(core), std::move(id));
    }
    case Command::session_info: {
      std::string id = args.text(0);
      co_return co_await session_info(std::move(core), std::move(id));
    }
    case Command::list_sessions: {
      auto records = co_await core.sessions->list_sessions();
      co_return session::session_records_write_json(records);
    }
    default:
      co_return answer_error("comando " + std::string(spec.name) + ": não é uma tarefa");
  }
}

}  // namespace zr::shell
