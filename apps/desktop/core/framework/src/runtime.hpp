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
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts the pool on the first call. After stop() the executor belongs to a context that no
  // longer runs: work given to it is dropped with the application.
  boost::asio::any_io_executor executor();
  // Stops the context, joins the threads and destroys the handlers still queued. The context
  // itself lives on until the runtime goes, so a thread that is just posting to it (or holds an
  // executor) never touches a destroyed object. Main thread only.
  void stop();

  static unsigned pool_size();

 private:
  // An io_context whose pending handlers can be destroyed without destroying it.
  class Context : public boost::asio::io_context {
   public:
    using boost::asio::io_context::io_context;
    using boost::asio::io_context::shutdown;
  };
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  mutable std::mutex mutex_;
  std::unique_ptr<Context> io_;
  std::optional<WorkGuard> guard_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
  bool stopped_by_worker_ = false;  // that worker may still be inside the context
};

}  // namespace zr::framework::detail
