#include "runtime.hpp"

#include <algorithm>
#include <exception>

#include "framework_log.hpp"

namespace zr::framework::detail {
namespace {

void run_worker(boost::asio::io_context& io) {
  // A handler's exception ends that handler only; the worker goes on.
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      framework_log()->error("uma tarefa do runtime falhou: {}", e.what());
    } catch (...) {
      framework_log()->error("uma tarefa do runtime falhou");
    }
  }
}

}  // namespace

unsigned Runtime::pool_size() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u); }

boost::asio::any_io_executor Runtime::executor() {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    if (!after_stop_) after_stop_ = std::make_unique<boost::asio::io_context>();
    return after_stop_->get_executor();
  }
  if (!io_) {
    io_ = std::make_unique<boost::asio::io_context>(static_cast<int>(pool_size()));
    guard_.emplace(io_->get_executor());
    for (unsigned i = 0; i < pool_size(); ++i) threads_.emplace_back([io = io_.get()] { run_worker(*io); });
  }
  return io_->get_executor();
}

void Runtime::stop() {
  std::unique_ptr<boost::asio::io_context> io;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    guard_.reset();
    io = std::move(io_);
    threads.swap(threads_);
  }
  if (!io) return;
  io->stop();
  bool from_worker = false;
  for (auto& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      from_worker = true;  // a worker cannot join itself; it leaves run() when it returns
      thread.detach();
    } else {
      thread.join();
    }
  }
  if (from_worker) {
    (void)io.release();  // still in use by the calling worker: left to the process's end
    return;
  }
  // Destroying the context destroys the handlers and coroutine frames still queued on it.
  io.reset();
}

bool Runtime::started() const {
  std::lock_guard lock(mutex_);
  return io_ != nullptr;
}

}  // namespace zr::framework::detail
