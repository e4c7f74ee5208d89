#pragma once
// Work carried onto the main thread: a queue drained by one idle source on the GLib main
// context at a time, in posting order. Closing it (the loop has ended) drops what is still
// queued and refuses new work, so no caller waits on a loop that will not run again.
#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zr::framework::detail {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  explicit MainQueue(GMainContext* context) : context_(context) {}
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Queues `work`; false (and `work` left as it was) once the queue is closed.
  bool post(std::function<void()>& work);
  bool post(std::function<void()>&& work) { return post(work); }
  void close();
  bool closed() const;

 private:
  static gboolean dispatch(gpointer data);
  void run_pending();

  GMainContext* context_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  GSource* source_ = nullptr;  // attached while pending_ waits for the main thread
  bool closed_ = false;
};

}  // namespace zr::framework::detail
