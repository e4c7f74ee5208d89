#pragma once
// What the application core needs of a window system, and what a window system calls back.
// Two implementations: GTK + WebKitGTK (framework/gtk: zr::framework::gtk::make_backend()), and
// headless (framework/headless: zr::framework::headless::make_backend(address, port, info_dir)):
// each window a page served over loopback HTTP, its seam over a loopback WebSocket. Every method runs on the main
// thread (the GLib main context the core's loop runs).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/framework/tray.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework::detail {

// Implemented by the application core.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // One seam message from the page in window `label` (see seam/seam_core.js). `local_origin`
  // says whether the page came from our assets; `reply` carries the reply text back once, on
  // the main thread. It is dropped uncalled for a message without a usable id, and when the
  // application ends first (then possibly on another thread).
  virtual void on_page_message(const std::string& label, bool local_origin, std::string text,
                               std::function<void(std::string reply_text)> reply) = 0;
  // A new document started in the window: its event subscriptions are dropped.
  virtual void on_page_loaded(const std::string& label) = 0;
  // Close requests (which the hook may prevent), destruction, focus changes.
  virtual void on_window_event(WindowEvent& event) = 0;
  virtual AppHandle handle() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Brings the window system up (display connection, or the loopback server).
  virtual Status start(BackendHost& host, const ApplicationContext& context) = 0;
  // Fails with the framework's text when the label is taken or the view cannot be made.
  virtual Status create_window(const WindowConfig& config) = 0;
  virtual void close_window(const std::string& label) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void minimize(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  virtual void set_title(const std::string& label, const std::string& title) = 0;
  virtual void set_fullscreen(const std::string& label, bool on) = 0;
  virtual Result<WindowInfo> info(const std::string& label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
  // Delivers a message the page did not ask for (an event) to the window's page.
  virtual void post_to_page(const std::string& label, const std::string& text) = 0;
  // Without a notification area the backend logs a warning and succeeds.
  virtual Status create_tray(const TrayConfig& config, TrayHandlers handlers) = 0;
  // Whether the tray icon is on screen now (a host shows it, or a tray has embedded it); false
  // without an icon.
  virtual bool tray_shown() const = 0;
  // `done(shown)` once: true as soon as the icon is on screen, false when it is not within
  // `limit` (at once without an icon). Dropped uncalled when the icon or the backend goes first.
  virtual void when_tray_settled(std::chrono::milliseconds limit, std::function<void(bool shown)> done) = 0;
  // The loop is ending: windows go, servers stop.
  virtual void stop() = 0;
};

// The seam script for a window: the label and the transport bound in, ready to inject.
std::string seam_script(const std::string& label, std::string_view transport_js);

}  // namespace zr::framework::detail
