#include "zr/base/waiting_room.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace zr {

struct WaitingRoom::Shared {
  explicit Shared(std::size_t capacity) : capacity(capacity) {}
  const std::size_t capacity;
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> waiting;  // by arrival: the oldest first
};

WaitingRoom::WaitingRoom(std::size_t capacity) : shared_(std::make_shared<Shared>(std::max<std::size_t>(capacity, 1))) {}

WaitingRoom::Place::Place(Place&& other) noexcept
    : shared_(std::move(other.shared_)), id_(std::exchange(other.id_, 0)) {}

WaitingRoom::Place& WaitingRoom::Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    leave();
    shared_ = std::move(other.shared_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void WaitingRoom::Place::leave() {
  if (id_ == 0) return;
  std::function<void()> dropped;  // destroyed outside the lock
  if (auto shared = shared_.lock()) {
    std::lock_guard lock(shared->mutex);
    if (auto it = shared->waiting.find(id_); it != shared->waiting.end()) {
      dropped = std::move(it->second);
      shared->waiting.erase(it);
    }
  }
  shared_.reset();
  id_ = 0;
}

WaitingRoom::Place WaitingRoom::enter(std::function<void()> push_out) {
  std::function<void()> oldest;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->waiting.size() >= shared_->capacity) {
      auto first = shared_->waiting.begin();
      oldest = std::move(first->second);
      shared_->waiting.erase(first);
    }
    id = shared_->next_id++;
    shared_->waiting.emplace(id, std::move(push_out));
  }
  if (oldest) oldest();
  return Place(shared_, id);
}

std::size_t WaitingRoom::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting.size();
}

}  // namespace zr
