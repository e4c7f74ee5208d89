#pragma once
// A status-notifier watcher for tests: owns org.kde.StatusNotifierWatcher on the session bus
// from a thread and connection of its own (as the desktop's panel would), and records the items
// that register. Dropping it closes its connection, so the name goes as when a panel exits.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr::framework::tray::testing {

struct RegisteredItem {
  std::string service;  // what the item sent
  std::string sender;   // its unique connection name
};

class TestWatcher {
 public:
  struct Options {
    bool refuse = false;  // answer every registration with an error
    bool host = true;     // whether a host (the panel that draws items) is registered
  };
  // Nothing when the bus cannot be reached or the name is taken.
  static std::unique_ptr<TestWatcher> start(Options options);
  static std::unique_ptr<TestWatcher> start() { return start(Options{}); }
  ~TestWatcher();
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;

  std::vector<RegisteredItem> items() const;
  // A host comes: the property says so and the watcher announces it.
  void register_host();

 private:
  explicit TestWatcher(Options options) : options_(options) {}
  void run();
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer self);

  Options options_;  // `host` under the lock
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;  // while run() owns it
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  enum class Phase { Starting, Owning, Failed } phase_ = Phase::Starting;
  std::vector<RegisteredItem> items_;
  std::thread thread_;
};

}  // namespace zr::framework::tray::testing
