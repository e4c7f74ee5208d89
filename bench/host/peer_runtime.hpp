#pragma once
// What both peer processes run on: the shared Asio runtime on a few threads, and an event sink
// that drops the core's events (no windows to show them).
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "zr/base/event_sink.hpp"

namespace zr::bench {

class PeerRuntime {
 public:
  explicit PeerRuntime(int threads = 2) : work_(boost::asio::make_work_guard(io_)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~PeerRuntime() {
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }
  PeerRuntime(const PeerRuntime&) = delete;
  PeerRuntime& operator=(const PeerRuntime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace zr::bench
