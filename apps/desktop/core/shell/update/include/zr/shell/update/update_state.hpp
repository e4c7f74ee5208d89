#pragma once
// The update module's shared state: the release the latest successful check found. Its lock is
// held only to replace or to copy the value, never across a network operation, an event or a
// suspension, so a plain mutex keeps a waiting task no longer than that copy (and needs no
// executor: the state is registered before the runtime exists).
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "zr/framework/updater/updater.hpp"

namespace zr::shell::update {

class UpdateState {
 public:
  boost::asio::awaitable<void> store(framework::updater::PendingUpdate update);
  boost::asio::awaitable<std::optional<framework::updater::PendingUpdate>> copy();

 private:
  std::mutex mutex_;
  std::optional<framework::updater::PendingUpdate> pending_;
};

}  // namespace zr::shell::update
