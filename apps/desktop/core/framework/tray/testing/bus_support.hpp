#pragma once
// Helpers for tests that talk to the tray over the session bus while the tray is served by this
// thread's main context: calls are made asynchronously and the context is iterated until the
// answer is there, so a test never waits on itself.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "glib_handles.hpp"
#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/tray.hpp"

namespace zr::framework::tray::testing {

using namespace std::chrono_literals;

// Iterates the thread-default main context until `done()` holds or `limit` has passed.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
// Iterates it for a while (to see that nothing more happens).
void run_for(std::chrono::milliseconds span);

// A connection of its own to the session bus, as a host's would be.
GRef<GDBusConnection> connect_client();

// One method call, answered while the main context runs; the error's text when it fails.
Result<GVariantPtr> call(GDBusConnection* connection, const std::string& destination, const std::string& path,
                         const std::string& interface, const std::string& method, GVariant* parameters);
Result<GVariantPtr> get_property(GDBusConnection* connection, const std::string& destination,
                                 const std::string& path, const std::string& interface, const std::string& name);

// A stand-in for the running application: the tray holds it weakly, so it must stay alive.
std::shared_ptr<AppCore> fake_core();

// Records what the tray reports.
struct TrayRecorder {
  std::vector<std::string> menu;
  std::vector<TrayIconEvent> icons;
  TrayHandlers handlers();
};

bool same_event(const TrayIconEvent& a, const TrayIconEvent& b);

// One entry of an exported menu as a host reads it.
struct MenuEntry {
  gint32 id = 0;
  std::string label;
  std::string type;
  bool enabled = true;
};
// The root's children in a com.canonical.dbusmenu GetLayout reply.
std::vector<MenuEntry> menu_entries(GVariant* layout_reply);

// A host on a thread of its own, with blocking calls to our item and its menu (the tray is
// served by the main thread meanwhile).
class BlockingHost {
 public:
  BlockingHost();
  ~BlockingHost();
  BlockingHost(const BlockingHost&) = delete;
  BlockingHost& operator=(const BlockingHost&) = delete;

  Result<GVariantPtr> call_item(const std::string& method, GVariant* parameters);
  // Sends "clicked" to the menu entry with this label.
  Status click_menu(const std::string& label);

 private:
  Result<GVariantPtr> call(const char* path, const char* interface, const char* method, GVariant* parameters);
  GMainContext* context_;
  GRef<GDBusConnection> connection_;
};

// The name our item takes on the bus in this process.
std::string item_bus_name();

// Collects what one log target writes while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::string_view target);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  bool contains(std::string_view text) const;

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace zr::framework::tray::testing
