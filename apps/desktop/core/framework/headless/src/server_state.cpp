/*
 * Keeps two registries under one mutex: connections by id, each with the function that closes it,
 * and seam pages by window label. A connection takes its place with admit(), names its closer, and
 * frees the place when its slot is destroyed. stop() sets stopped_ in the same locked step that
 * collects the closers, so later arrivals are refused or close themselves.
 */
#include "server_state.hpp"

#include <vector>

namespace zr::framework::headless {

ConnectionSlot::~ConnectionSlot() {
  // A moved-from slot has an empty state_, so a place handed from one coroutine to the next is
  // given back once, by its last holder.
  if (auto state = state_.lock()) state->release(id_);
}

void ConnectionSlot::set_closer(std::function<void()> closer) const {
  if (auto state = state_.lock()) state->set_closer(id_, std::move(closer));
}

std::optional<ConnectionSlot> ServerState::admit() {
  std::lock_guard lock(mutex_);
  if (stopped_ || connections_.size() >= limits.max_connections) return std::nullopt;
  const std::uint64_t id = next_id_++;
  // The place counts from now on, before its closer is known; stop() skips the empty function.
  connections_.emplace(id, nullptr);
  return ConnectionSlot(weak_from_this(), id);
}

void ServerState::set_listener_closer(std::function<void()> closer) {
  std::lock_guard lock(mutex_);
  listener_closer_ = std::move(closer);
}

void ServerState::release(std::uint64_t id) {
  std::function<void()> closer;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  if (auto it = connections_.find(id); it != connections_.end()) {
    closer = std::move(it->second);
    connections_.erase(it);
  }
}

void ServerState::set_closer(std::uint64_t id, std::function<void()> closer) {
  bool close_now = false;
  {
    std::lock_guard lock(mutex_);
    if (auto it = connections_.find(id); it != connections_.end()) it->second = closer;
    close_now = stopped_;
  }
  // A connection that names its closer after stop() ran closes at once.
  if (close_now && closer) closer();
}

bool ServerState::register_page(const std::string& label, const std::shared_ptr<PageSocket>& page,
                                std::shared_ptr<PageSocket>& replaced) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  auto& slot = pages_[label];
  // Null when the window had no page or its socket is already destroyed.
  replaced = std::exchange(slot, page).lock();
  return true;
}

void ServerState::unregister_page(const std::string& label, const PageSocket* page) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(label);
  if (it == pages_.end()) return;
  auto current = it->second.lock();
  // When page B has replaced A, A's coroutine still arrives here later; the entry then points to B
  // and must stay.
  if (!current || current.get() == page) pages_.erase(it);
}

std::shared_ptr<PageSocket> ServerState::page(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.lock();
}

std::shared_ptr<PageSocket> ServerState::take_page(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(label);
  if (it == pages_.end()) return nullptr;
  auto page = it->second.lock();
  pages_.erase(it);
  return page;
}

bool ServerState::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void ServerState::stop() {
  std::vector<std::function<void()>> closers;
  std::map<std::string, std::weak_ptr<PageSocket>> pages;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    if (listener_closer_) closers.push_back(std::move(listener_closer_));
    for (auto& [id, closer] : connections_) {
      if (closer) closers.push_back(closer);
    }
    pages.swap(pages_);
  }
  // Run without the lock: the mutex is not recursive, and a closer that led back into this object
  // would deadlock.
  for (auto& closer : closers) closer();
  for (auto& [label, weak] : pages) {
    if (auto page = weak.lock()) page->drop();
  }
}

}  // namespace zr::framework::headless
