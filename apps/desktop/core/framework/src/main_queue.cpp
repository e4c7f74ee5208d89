#include "main_queue.hpp"

#include <exception>

#include "framework_log.hpp"

namespace zr::framework::detail {

bool MainQueue::post(std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  pending_.push_back(std::move(work));
  if (source_ == nullptr) {
    source_ = g_idle_source_new();
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    // The source keeps the queue alive until it has run or been destroyed.
    g_source_set_callback(source_, &MainQueue::dispatch, new std::shared_ptr<MainQueue>(shared_from_this()),
                          [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
    g_source_attach(source_, context_);
  }
  return true;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  GSource* source = nullptr;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(pending_);
    source = std::exchange(source_, nullptr);
  }
  if (source != nullptr) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  // Dropped work is destroyed here, outside the lock: waiting callers learn that it never ran.
}

bool MainQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

gboolean MainQueue::dispatch(gpointer data) {
  std::shared_ptr<MainQueue> self = *static_cast<std::shared_ptr<MainQueue>*>(data);
  self->run_pending();
  return G_SOURCE_REMOVE;
}

void MainQueue::run_pending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    // Work posted from now on gets a new source, dispatched after this batch.
    if (source_ != nullptr) g_source_unref(std::exchange(source_, nullptr));
  }
  for (auto& work : batch) {
    // An exception must not unwind through GLib's dispatch.
    try {
      work();
    } catch (const std::exception& e) {
      framework_log()->error("uma tarefa da thread principal falhou: {}", e.what());
    } catch (...) {
      framework_log()->error("uma tarefa da thread principal falhou");
    }
  }
}

}  // namespace zr::framework::detail
