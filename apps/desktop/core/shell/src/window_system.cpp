#include "zr/shell/window_system.hpp"

#include <filesystem>

#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/environment.hpp"
#include "zr/shell/main_window.hpp"

#if ZR_WITH_GTK
#include "zr/framework/gtk/gtk_backend.hpp"
#endif
#if ZR_WITH_HEADLESS
#include "zr/framework/headless/headless_backend.hpp"
#endif

namespace zr::shell {
namespace {

Result<std::filesystem::path> data_dir_of(const SetupEnvironment& environment) {
  if (environment.data_dir) return *environment.data_dir;
  return per_user_data_dir();
}

#if ZR_WITH_GTK
// The compositing mode the environment forces, if any; an unknown name forces nothing.
std::optional<framework::gtk::Compositing> forced_compositing(const SetupEnvironment& environment) {
  if (!environment.compositing) return std::nullopt;
  auto mode = framework::gtk::compositing_named(*environment.compositing);
  if (!mode) {
    log::get(kLogTarget)->warn("ZAVEL_COMPOSITING={} ignorada: os valores possíveis são software e accelerated",
                               log_safe(*environment.compositing));
  }
  return mode;
}
#endif

}  // namespace

Result<std::unique_ptr<framework::detail::Backend>> make_window_system(const std::optional<ListenAddress>& headless,
                                                                       const SetupEnvironment& environment) {
  auto data_dir = data_dir_of(environment);
  if (!data_dir) return fail(data_dir.error());
  if (headless) {
#if ZR_WITH_HEADLESS
    // Its address and token go into the data directory (made owner-only when missing).
    return framework::headless::make_backend(headless->address, headless->port, *data_dir);
#else
    return fail("a interface sem janelas não faz parte desta compilação");
#endif
  }
#if ZR_WITH_GTK
  return framework::gtk::make_backend(*data_dir / "webview", forced_compositing(environment));
#else
  return fail("a interface GTK não faz parte desta compilação");
#endif
}

void add_single_instance(framework::Builder& builder) {
#if ZR_WITH_SINGLE_INSTANCE
  builder.plugin(std::make_shared<framework::SingleInstancePlugin>(
      [](framework::AppHandle app, std::vector<std::string>, std::string) { show_main_window(app); }));
#else
  (void)builder;
#endif
}

}  // namespace zr::shell
