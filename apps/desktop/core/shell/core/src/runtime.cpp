#include "zr/shell/core/runtime.hpp"

#include <algorithm>

namespace zr::shell {

Runtime::Runtime(unsigned threads) : work_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  running_ = threads;
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      io_.run();
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      returned_.notify_all();
    });
  }
}

Runtime::~Runtime() {
  work_.reset();
  if (!threads_.empty()) io_.stop();
  for (auto& thread : threads_) thread.join();
}

boost::asio::any_io_executor Runtime::executor() { return io_.get_executor(); }

bool Runtime::drain(std::chrono::milliseconds bound) {
  work_.reset();
  {
    std::unique_lock lock(mutex_);
    if (!returned_.wait_for(lock, bound, [this] { return running_ == 0; })) return false;
  }
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  return true;
}

}  // namespace zr::shell
