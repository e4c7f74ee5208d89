#pragma once
// The notification-area icon behind one interface. Where a status-notifier watcher runs on the
// session bus, the icon is a status-notifier item of ours with its menu exported over D-Bus;
// while none runs, a GTK status icon (XEmbed) stands in; without a display for that either, the
// program runs without a tray and says so in the log (the main window stays the way back).
#include <chrono>
#include <functional>
#include <memory>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/tray.hpp"

namespace zr::framework::tray {

enum class TrayBackend { StatusNotifier, StatusIcon, None };

// Lives on the main thread; dropping it removes the icon.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // How the icon is shown now. The choice follows the watcher: it is made once the bus has
  // answered (on the loop), and changes when a watcher comes or goes.
  virtual TrayBackend backend() const = 0;
  // Whether the icon is on a screen now: the watcher took the item and says a host is
  // registered, or a tray has embedded the status icon.
  virtual bool shown() const = 0;
  // `done(shown)` once, on the main thread: true as soon as the icon is shown (at once when it
  // is), false when it is not within `limit`. Dropped uncalled when the icon goes first.
  virtual void when_settled(std::chrono::milliseconds limit, std::function<void(bool shown)> done) = 0;
};

// Main thread, with the loop's main context as the thread-default context (every D-Bus and GTK
// callback of the icon is dispatched there). Fails only on a configuration it cannot show (an
// icon whose pixels do not match its size, a menu item without an identifier); a desktop without
// any notification area is not a failure. The icon holds the application weakly, so it may be
// owned by the application's backend without keeping the application alive.
Result<std::unique_ptr<TrayIcon>> create_tray(const TrayConfig& config, TrayHandlers handlers, AppHandle app);

}  // namespace zr::framework::tray
