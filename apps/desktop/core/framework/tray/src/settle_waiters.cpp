/*
 * Holds callbacks that each wait on their own timeout, whose data points at a std::list node, so a
 * node must keep its address until its timer is destroyed or has fired.
 */
#include "settle_waiters.hpp"

#include <algorithm>
#include <utility>

namespace zr::framework::tray {

SettleWaiters::~SettleWaiters() {
  for (Waiter& waiter : waiters_) g_source_destroy(waiter.timer);
}

void SettleWaiters::add(std::chrono::milliseconds limit, std::function<void(bool shown)> done) {
  Waiter& waiter = waiters_.emplace_back(Waiter{this, std::move(done)});
  // A negative limit becomes 0 and fires from the loop, not inside this call.
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0)));
  g_source_set_callback(timer, on_timeout, &waiter, nullptr);
  g_source_attach(timer, g_main_context_get_thread_default());
  g_source_unref(timer);
  waiter.timer = timer;
}

void SettleWaiters::shown() {
  // Taken out first: a callback may ask again.
  std::list<Waiter> ready = std::exchange(waiters_, {});
  for (Waiter& waiter : ready) g_source_destroy(waiter.timer);
  for (Waiter& waiter : ready) waiter.done(true);
}

gboolean SettleWaiters::on_timeout(gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  SettleWaiters& owner = *waiter->owner;
  // Moved out because removing the node frees the waiter; the owner is not touched after done
  // runs.
  std::function<void(bool)> done = std::move(waiter->done);
  owner.waiters_.remove_if([waiter](const Waiter& w) { return &w == waiter; });
  done(false);
  return G_SOURCE_REMOVE;
}

}  // namespace zr::framework::tray
