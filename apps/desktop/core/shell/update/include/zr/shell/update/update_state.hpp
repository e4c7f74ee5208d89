#pragma once
// The update module's shared state: the release the latest successful check found, behind an
// asynchronous lock (a waiting task yields its thread). The lock is held only to replace or to
// copy the value, never across a network operation or an event.
#include <optional>

#include <boost/asio/system_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "zr/framework/updater/updater.hpp"

namespace zr::shell::update {

class UpdateState {
 public:
  // Registered before the runtime exists: the lock needs no executor of its own (a waiting task
  // resumes on its own executor).
  UpdateState() : slot_(boost::asio::system_executor(), 1) {}

  boost::asio::awaitable<void> store(framework::updater::PendingUpdate update);
  boost::asio::awaitable<std::optional<framework::updater::PendingUpdate>> copy();

 private:
  class Guard;
  boost::asio::awaitable<Guard> lock();
  // A channel of one place is the lock: taking it sends, releasing it receives.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
  std::optional<framework::updater::PendingUpdate> pending_;
};

}  // namespace zr::shell::update
