#include "zr/shell/setup.hpp"

#include "zr/base/log.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/core/app_state.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/environment.hpp"
#include "zr/shell/framework_links.hpp"
#include "zr/shell/main_window.hpp"
#include "zr/shell/tray.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell {
namespace {

// Start at log-in is switched on once, at the first run; the user's later choice is kept.
void first_run_autostart(const framework::AppHandle& app, CoreAssembly& core) {
  auto& shared = *core.settings();
  std::lock_guard lock(shared.mutex);
  if (shared.value.autostart_initialized) return;
  auto plugin = app.try_state<framework::AutostartPlugin>();
  Status enabled = plugin ? (*plugin)->enable() : Status(fail(plugin.error()));
  if (!enabled) log::get(kLogTarget)->warn("não foi possível ativar a inicialização automática: {}", enabled.error().describe());
  shared.value.autostart_initialized = true;
  (void)settings::save_settings_file(core.data_dir(), shared.value);
}

}  // namespace

SetupEnvironment SetupEnvironment::from_process() {
  SetupEnvironment environment;
  environment.data_dir = data_dir_override();
  environment.auto_connect = auto_connect_target();
  environment.compositing = compositing_override();
  environment.display = env_value("DISPLAY").value_or("");
  return environment;
}

Status setup(framework::AppHandle app, const SetupEnvironment& environment) {
  if (Status tray = build_tray(app); !tray) return tray;
  update::start_update_check_task(app);

  std::filesystem::path data_dir;
  if (environment.data_dir) {
    data_dir = *environment.data_dir;
  } else {
    auto per_user = app.app_data_dir();
    if (!per_user) return fail(per_user.error());
    data_dir = std::move(per_user).value();
  }

  CoreConfig config;
  config.data_dir = data_dir;
  config.display = environment.display;
  config.events = std::make_shared<FrameworkEvents>(app);
  config.windows = std::make_shared<FrameworkWindows>(app);
  config.auto_connect = environment.auto_connect;
  if (environment.adjust_core) environment.adjust_core(config);
  auto core = CoreAssembly::start(std::move(config));
  if (!core) return fail(core.error());

  first_run_autostart(app, **core);
  minimized_start(app);
  app.manage(make_app_state(std::move(core).value()));
  return {};
}

void stop_core(framework::AppHandle app) {
  auto state = app.try_state<AppState>();
  if (!state) return;
  // An incomplete stop has been logged by the stop itself.
  (void)(*state)->core->stop();
}

}  // namespace zr::shell
