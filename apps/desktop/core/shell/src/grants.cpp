#include "zr/shell/grants.hpp"

#include <array>
#include <string>

namespace zr::shell {
namespace {

constexpr std::array<std::string_view, kGrantCount> kOperations = {
    // application information (8)
    "app.name", "app.version", "app.identifier", "app.framework_version", "app.bundle_type",
    "app.supports_multiple_windows", "app.register_listener", "app.remove_listener",
    // events (4)
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // images (5)
    "image.from_rgba", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus (22)
    "menu.new", "menu.create_default", "menu.append", "menu.prepend", "menu.insert", "menu.remove",
    "menu.remove_at", "menu.items", "menu.get", "menu.text", "menu.set_text", "menu.is_enabled",
    "menu.set_enabled", "menu.is_checked", "menu.set_checked", "menu.set_accelerator", "menu.set_icon",
    "menu.popup", "menu.set_as_app_menu", "menu.set_as_window_menu", "menu.set_as_help_menu",
    "menu.set_as_windows_menu",
    // paths (8)
    "path.resolve_directory", "path.resolve", "path.join", "path.normalize", "path.dirname", "path.basename",
    "path.extname", "path.is_absolute",
    // process (2)
    "process.exit", "process.restart",
    // resources (1)
    "resources.close",
    // tray (12)
    "tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_icon_with_template", "tray.set_menu", "tray.set_show_menu_on_left_click", "tray.set_temp_dir_path",
    "tray.set_title", "tray.set_tooltip", "tray.set_visible",
    // updater (4)
    "updater.check", "updater.download", "updater.install", "updater.download_and_install",
    // web views (4)
    "webview.list", "webview.position", "webview.size", "webview.toggle_devtools",
    // windows (32): the 28 default operations, then four that act
    "window.list", "window.scale_factor", "window.inner_position", "window.outer_position", "window.inner_size",
    "window.outer_size", "window.is_fullscreen", "window.is_minimized", "window.is_maximized", "window.is_focused",
    "window.is_decorated", "window.is_resizable", "window.is_maximizable", "window.is_minimizable",
    "window.is_closable", "window.is_visible", "window.is_enabled", "window.is_always_on_top", "window.title",
    "window.theme", "window.current_monitor", "window.primary_monitor", "window.monitor_from_point",
    "window.available_monitors", "window.cursor_position", "window.activity_name", "window.scene_identifier",
    "window.toggle_maximize", "window.close", "window.set_focus", "window.set_fullscreen", "window.set_title",
};

}  // namespace

std::span<const std::string_view> granted_operations() { return kOperations; }

framework::CapabilityList capability_list() {
  std::vector<framework::CommandGrant> grants;
  grants.reserve(kOperations.size());
  for (std::string_view operation : kOperations) {
    grants.push_back(framework::CommandGrant{std::string(operation), {"main", "session-*"}, true});
  }
  return framework::CapabilityList(std::move(grants));
}

}  // namespace zr::shell
