#pragma once
// Our status-notifier item: the org.kde.StatusNotifierItem object at /StatusNotifierItem under a
// well-known name of this process, with the menu exported beside it. Activate is the left click,
// SecondaryActivate the middle one, ContextMenu the right button (the host normally shows the
// exported menu itself; when it asks us instead, the GTK menu pops up where a display exists).
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "dbus_menu.hpp"
#include "glib_handles.hpp"
#include "gtk_tray_menu.hpp"
#include "tray_actions.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::tray {

inline constexpr const char* kItemObjectPath = "/StatusNotifierItem";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kWatcherBusName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherObjectPath = "/StatusNotifierWatcher";
inline constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

class StatusNotifierItem {
 public:
  // `popup_menu` may be null (no display); it must outlive the item.
  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus, const TrayConfig& config,
                                                            std::shared_ptr<const TrayActions> actions,
                                                            GtkTrayMenu* popup_menu);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // "org.kde.StatusNotifierItem-<pid>-1": what the watcher is told.
  const std::string& bus_name() const { return bus_name_; }

  // Asks the watcher now on the bus to show the item; `done` runs on the main thread with the
  // watcher's answer, unless the item went first (a pending call is cancelled then).
  void register_with_watcher(std::function<void(Status)> done);

  // A watcher takes items whether or not a host (the panel that draws them) is there. `done`
  // gets its IsStatusNotifierHostRegistered (false when it cannot say), unless the item went
  // first; `changed` runs each time the watcher announces that a host came or went.
  void ask_for_host(std::function<void(bool)> done);
  void on_hosts_changed(std::function<void()> changed);

 private:
  struct Properties {
    std::string id;
    std::string title;
    std::string tooltip;
    std::uint32_t icon_width = 0;
    std::uint32_t icon_height = 0;
    std::vector<std::uint8_t> icon_argb;
    bool item_is_menu = false;
  };
  StatusNotifierItem(GDBusConnection* bus, Properties properties, std::shared_ptr<const TrayActions> actions,
                     GtkTrayMenu* popup_menu, const std::vector<TrayMenuItem>& menu);

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer call);
  static void on_host_answer(GObject* source, GAsyncResult* result, gpointer call);
  static void on_watcher_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                                const gchar* signal, GVariant* parameters, gpointer self);
  GVariant* icon_pixmap() const;
  GVariant* property(const std::string& name) const;

  GRef<GDBusConnection> bus_;
  Properties properties_;
  std::shared_ptr<const TrayActions> actions_;
  GtkTrayMenu* popup_menu_;
  std::string bus_name_;
  guint registration_id_ = 0;
  guint name_id_ = 0;
  guint hosts_subscription_ = 0;
  std::function<void()> hosts_changed_;
  GRef<GCancellable> cancellable_;
  DbusMenu menu_;
};

}  // namespace zr::framework::tray
