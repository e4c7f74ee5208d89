#include <vector>

#include "zr/bridge/channel_core.hpp"

namespace zr::bridge::channel_detail {

boost::asio::execution_context::id WaitRegistry::id;

bool WaitRegistry::enter(const std::shared_ptr<WaitingReceive>& waiting) {
  std::lock_guard lock(mutex_);
  if (shut_down_) return false;
  waiting_.insert_or_assign(waiting.get(), waiting);
  return true;
}

void WaitRegistry::leave(const WaitingReceive* waiting) {
  std::lock_guard lock(mutex_);
  waiting_.erase(waiting);
}

void WaitRegistry::shutdown() {
  // Held strongly while they are abandoned: dropping one task may end another channel's
  // senders and free that channel meanwhile.
  std::vector<std::shared_ptr<WaitingReceive>> abandoned;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& [key, weak] : waiting_) {
      if (auto waiting = weak.lock()) abandoned.push_back(std::move(waiting));
    }
    waiting_.clear();
  }
  for (auto& waiting : abandoned) waiting->abandon();
}

}  // namespace zr::bridge::channel_detail
