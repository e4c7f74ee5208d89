#include "zr/shell/framework_links.hpp"

#include "zr/shell/main_window.hpp"

namespace zr::shell {

inline constexpr std::string_view kAppGone = "o aplicativo está encerrando";

framework::WindowConfig viewer_window_config(const session::ViewerWindowSpec& spec) {
  framework::WindowConfig config;
  config.label = spec.label;
  config.title = spec.title;
  config.page = spec.url;
  config.inner = {spec.inner.width, spec.inner.height};
  config.min_inner = framework::Size{spec.min_inner.width, spec.min_inner.height};
  return config;
}

Status FrameworkWindows::open_viewer_window(const session::ViewerWindowSpec& spec) {
  auto core = app_.lock();
  if (!core) return fail(std::string(kAppGone));
  return framework::AppHandle(std::move(core)).open_window(viewer_window_config(spec));
}

void FrameworkWindows::present_main_window() {
  auto core = app_.lock();
  if (!core) return;
  const framework::AppHandle app(std::move(core));
  // The window operations are queued onto the main thread in call order.
  show_main_window(app);
}

void FrameworkEvents::emit(std::string_view event, std::string payload_json) {
  if (auto core = app_.lock()) framework::AppHandle(std::move(core)).emit(event, std::move(payload_json));
}

}  // namespace zr::shell
