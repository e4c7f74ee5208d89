#pragma once
// The asynchronous runtime the core runs on: one Asio context and a few threads. Its threads
// return only once no task is left, so draining it is how the orderly stop learns that every
// task has ended.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace zr::shell {

class Runtime {
 public:
  // `threads` 0: a small default for this machine.
  explicit Runtime(unsigned threads = 0);
  // A runtime that was not drained is stopped: what is still pending is abandoned.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor();
  // Lets the threads return once no task is left and waits for them at most `bound`. True
  // when every thread returned (and was joined): nothing runs on the runtime any more.
  bool drain(std::chrono::milliseconds bound);

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t running_ = 0;
};

}  // namespace zr::shell
