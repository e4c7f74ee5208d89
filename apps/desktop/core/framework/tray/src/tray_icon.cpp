#include "zr/framework/tray/tray_icon.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "glib_handles.hpp"
#include "gtk_tray_menu.hpp"
#include "settle_waiters.hpp"
#include "status_icon_tray.hpp"
#include "status_notifier_item.hpp"
#include "tray_actions.hpp"
#include "tray_config_check.hpp"
#include "zr/base/log.hpp"

namespace zr::framework::tray {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::tray";

// Follows the watcher's presence on the bus: while one runs the item is registered with it
// (again after each restart of the watcher); while none runs, or while the watcher has no host
// that draws items, the status icon stands in, or nothing when there is no display.
class ChosenTray final : public TrayIcon {
 public:
  ChosenTray(TrayConfig config, std::shared_ptr<const TrayActions> actions)
      : config_(std::move(config)), actions_(std::move(actions)) {
    // Hosts name items by their title; without one the tooltip's text serves.
    if (config_.title.empty()) config_.title = config_.tooltip;
    if (gdk_display_get_default()) menu_ = std::make_unique<GtkTrayMenu>(config_.menu, actions_);
  }
  ~ChosenTray() override {
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  }

  TrayBackend backend() const override { return backend_; }

  bool shown() const override {
    switch (backend_) {
      case TrayBackend::StatusNotifier: return true;  // taken by a watcher with a host
      case TrayBackend::StatusIcon: return status_icon_ && status_icon_->embedded();
      case TrayBackend::None: return false;
    }
    return false;
  }

  void when_settled(std::chrono::milliseconds limit, std::function<void(bool shown)> done) override {
    if (shown()) return done(true);
    // Neither a bus nor a display: nothing could ever show the icon.
    if (watch_id_ == 0 && !menu_) return done(false);
    waiters_.add(limit, std::move(done));
  }

  // Without a session bus the choice is made at once; with one, when the bus says whether a
  // watcher runs (the watch's first answer comes on the loop).
  Status start() {
    GError* raw_error = nullptr;
    GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!bus) {
      log()->info("sem barramento de sessão ({}); ícone da bandeja sem observador", error_text(error.get()));
      stand_in();
      return {};
    }
    // The shared session connection would end the process when the bus goes away; a running
    // remote session must not die with the desktop's bus.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    auto item = StatusNotifierItem::create(bus.get(), config_, actions_, menu_.get());
    if (!item) return fail(item.error());
    item_ = std::move(item.value());
    // A host that comes (or goes) after the item was taken changes where the icon shows.
    item_->on_hosts_changed([this] {
      if (watcher_present_) ask_for_host(watcher_generation_);
    });
    watch_id_ = g_bus_watch_name_on_connection(bus.get(), kWatcherBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return {};
  }

 private:
  static std::shared_ptr<spdlog::logger> log() { return zr::log::get(kLogTarget); }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<ChosenTray*>(data);
    self->watcher_present_ = true;
    const unsigned generation = ++self->watcher_generation_;
    self->item_->register_with_watcher([self, generation](Status answer) {
      // An answer that comes after the watcher went (or was replaced) no longer counts.
      if (generation != self->watcher_generation_) return;
      if (!answer) {
        log()->warn("{}", answer.error().describe());
        self->stand_in();
        return;
      }
      self->ask_for_host(generation);
    });
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<ChosenTray*>(data);
    self->watcher_present_ = false;
    ++self->watcher_generation_;
    self->stand_in();
  }

  // The watcher took the item; it is shown only where a host draws it.
  void ask_for_host(unsigned generation) {
    item_->ask_for_host([this, generation](bool host) {
      if (generation != watcher_generation_) return;
      if (!host) {
        if (backend_ == TrayBackend::StatusNotifier || !told_no_host_) {
          log()->info("o observador da área de notificação aceitou o ícone, mas nenhum painel o mostra");
        }
        told_no_host_ = true;
        stand_in();
        return;
      }
      status_icon_.reset();
      backend_ = TrayBackend::StatusNotifier;
      log()->info("ícone da bandeja registrado no observador da área de notificação");
      shown_may_have_changed();
    });
  }

  void stand_in() {
    if (status_icon_) {
      backend_ = TrayBackend::StatusIcon;
      shown_may_have_changed();
      return;
    }
    if (!menu_) {
      if (backend_ != TrayBackend::None || !warned_) {
        log()->warn("nenhuma área de notificação disponível: o programa segue sem ícone na bandeja");
      }
      warned_ = true;
      backend_ = TrayBackend::None;
      return;
    }
    status_icon_ = std::make_unique<StatusIconTray>(config_, actions_, *menu_, [this] { shown_may_have_changed(); });
    backend_ = TrayBackend::StatusIcon;
    shown_may_have_changed();
  }

  void shown_may_have_changed() {
    if (shown()) waiters_.shown();
  }

  TrayConfig config_;
  std::shared_ptr<const TrayActions> actions_;
  // Declared before the backends that show it, so it goes after them.
  std::unique_ptr<GtkTrayMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<StatusIconTray> status_icon_;
  // Declared last: gone first, so no waiter hears of a tray being taken apart.
  SettleWaiters waiters_;
  guint watch_id_ = 0;
  unsigned watcher_generation_ = 0;
  bool watcher_present_ = false;
  TrayBackend backend_ = TrayBackend::None;
  bool warned_ = false;
  bool told_no_host_ = false;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_tray(const TrayConfig& config, TrayHandlers handlers, AppHandle app) {
  if (auto checked = check_tray_config(config); !checked) return fail(checked.error());
  auto actions = std::make_shared<const TrayActions>(std::move(handlers), app);
  auto tray = std::make_unique<ChosenTray>(config, std::move(actions));
  if (auto started = tray->start(); !started) return fail(started.error());
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace zr::framework::tray
