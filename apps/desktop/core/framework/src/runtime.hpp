#pragma once
// The shared asynchronous runtime: one io_context run by a small pool of threads, started on
// first use and stopped and joined when the application ends.
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace zr::framework::detail {

class Runtime {
 public:
  Runtime() = default;
  ~Runtime() { stop(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts the pool on the first call. After stop() the executor belongs to a context that never
  // runs: work given to it is dropped with the application.
  boost::asio::any_io_executor executor();
  // Stops the context, joins the threads and destroys what was still queued. Main thread only.
  void stop();
  bool started() const;

  static unsigned pool_size();

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  mutable std::mutex mutex_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::optional<WorkGuard> guard_;
  std::vector<std::thread> threads_;
  std::unique_ptr<boost::asio::io_context> after_stop_;
  bool stopped_ = false;
};

}  // namespace zr::framework::detail
