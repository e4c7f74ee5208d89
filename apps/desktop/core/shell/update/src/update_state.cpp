#include "zr/shell/update/update_state.hpp"

namespace zr::shell::update {

boost::asio::awaitable<void> UpdateState::store(framework::updater::PendingUpdate update) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(update);
  co_return;
}

boost::asio::awaitable<std::optional<framework::updater::PendingUpdate>> UpdateState::copy() {
  std::optional<framework::updater::PendingUpdate> value;
  {
    std::lock_guard lock(mutex_);
    value = pending_;
  }
  co_return value;
}

}  // namespace zr::shell::update
