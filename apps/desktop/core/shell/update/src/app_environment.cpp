// The update module on the framework: environment, state, the task and the two commands.
#include <cstdlib>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "zr/base/log.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/shell/update/update_module.hpp"
#include "zr/shell/update/update_settings.hpp"

namespace zr::shell::update {

namespace asio = boost::asio;

UpdateEnvironment environment_of(const framework::AppHandle& app) {
  UpdateEnvironment env;
  env.executor = app.executor();
  framework::UpdaterSettings built_in = app.context().updater;
  if (auto plugin = app.try_state<framework::UpdaterPlugin>()) built_in = (*plugin)->settings();
  auto effective = effective_updater_settings(built_in, [](const char* name) { return std::getenv(name); });
  env.settings = std::move(effective.settings);
  env.options.trust.extra_ca_file = effective.extra_ca_file;
  env.current_version = app.context().package.version.empty() ? app.context().version : app.context().package.version;
  if (auto dir = app.app_data_dir()) env.data_dir = *dir;
  std::error_code ec;
  env.running_program = std::filesystem::read_symlink("/proc/self/exe", ec);
  env.args = app.args();
  env.emit = [app](std::string_view event, std::string payload) { app.emit(event, std::move(payload)); };
  if (auto autostart = app.try_state<framework::AutostartPlugin>()) {
    env.installed = [autostart = *autostart] {
      if (Status refreshed = autostart->refresh(); !refreshed) {
        log::get(log::kUpdate)->warn("a entrada de início automático não foi atualizada: {}",
                                     refreshed.error().describe());
      }
    };
  }
  env.restart = [app](std::filesystem::path program, std::vector<std::string> args) {
    app.restart(std::move(program), std::move(args));
  };
  return env;
}

namespace {

void log_failure(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log::get(log::kUpdate)->error("falha interna na atualização: {}", e.what());
  } catch (...) {
    log::get(log::kUpdate)->error("falha interna na atualização");
  }
}

asio::awaitable<void> answer_command(UpdateEnvironment env, std::shared_ptr<UpdateState> state, bool install,
                                     std::function<void(CommandAnswer)> answer) {
  // Two statements, not a conditional over two co_awaits: g++ 12 destroys such a result twice.
  if (install) {
    auto result = co_await install_update(env, *state);
    answer(std::move(result));
  } else {
    auto result = co_await check_update(env, *state);
    answer(std::move(result));
  }
}

}  // namespace

void start_update_check_task(const framework::AppHandle& app) {
  asio::co_spawn(asio::make_strand(app.executor()),
                 update_check_task(environment_of(app), app.state<UpdateState>()), log_failure);
}

void run_update_command(const framework::AppHandle& app, bool install, std::function<void(CommandAnswer)> answer) {
  auto state = app.try_state<UpdateState>();
  if (!state) return answer(Failure<std::string>{state.error().describe()});
  auto shared = std::make_shared<std::function<void(CommandAnswer)>>(std::move(answer));
  asio::co_spawn(asio::make_strand(app.executor()), answer_command(environment_of(app), *state, install,
                                                                   [shared](CommandAnswer a) { (*shared)(std::move(a)); }),
                 [shared](std::exception_ptr error) {
                   if (!error) return;
                   log_failure(error);
                   (*shared)(Failure<std::string>{std::string("falha interna na atualização")});
                 });
}

}  // namespace zr::shell::update
