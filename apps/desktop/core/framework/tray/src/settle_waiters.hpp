#pragma once
// Those who asked whether the tray icon is shown: each hears true as soon as it is, or false
// once its own time limit has passed. Main thread; the timers run on the thread-default context.
#include <glib.h>

#include <chrono>
#include <functional>
#include <list>

namespace zr::framework::tray {

class SettleWaiters {
 public:
  SettleWaiters() = default;
  ~SettleWaiters();  // the waiters still there are dropped uncalled
  SettleWaiters(const SettleWaiters&) = delete;
  SettleWaiters& operator=(const SettleWaiters&) = delete;

  void add(std::chrono::milliseconds limit, std::function<void(bool shown)> done);
  // The icon is shown: every waiter hears true now.
  void shown();

 private:
  struct Waiter {
    SettleWaiters* owner;
    std::function<void(bool)> done;
    GSource* timer = nullptr;  // held by the context while attached
  };
  static gboolean on_timeout(gpointer waiter);
  std::list<Waiter> waiters_;
};

}  // namespace zr::framework::tray
