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
  if (!io_) {
    io_ = std::make_unique<Context>(static_cast<int>(pool_size()));
    if (stopped_) return io_->get_executor();  // first asked for after the end: never runs
    guard_.emplace(io_->get_executor());
    for (unsigned i = 0; i < pool_size(); ++i) threads_.emplace_back([io = io_.get()] { run_worker(*io); });
  }
  return io_->get_executor();
}

void Runtime::stop() {
  Context* io = nullptr;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    guard_.reset();
    io = io_.get();
    threads.swap(threads_);
  }
  if (io == nullptr) return;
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
  // Destroys the handlers and coroutine frames still queued, and with them the handles they
  // hold. Not while the calling worker may still run one.
  if (from_worker) {
    std::lock_guard lock(mutex_);
    stopped_by_worker_ = true;
    return;
  }
  io->shutdown();
}

Runtime::~Runtime() {
  stop();
  if (stopped_by_worker_) (void)io_.release();  // left to the process's end
}

}  // namespace zr::framework::detail
