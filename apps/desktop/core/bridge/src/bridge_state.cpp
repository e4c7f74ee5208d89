#include "zr/bridge/bridge.hpp"

#include "listener.hpp"

namespace zr::bridge {

void BridgeState::register_slot(const std::string& session_id, BridgeSlot slot) {
  std::optional<BridgeSlot> replaced;  // dropped after the lock is released
  {
    std::lock_guard lock(sessions_mutex_);
    auto [it, inserted] = sessions_.try_emplace(session_id);
    if (!inserted) replaced = std::move(it->second);
    it->second = std::move(slot);
  }
}

std::optional<BridgeSlot> BridgeState::take_slot(const std::string& session_id) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return std::nullopt;
  BridgeSlot slot = std::move(it->second);
  sessions_.erase(it);
  return slot;
}

bool BridgeState::has_slot(const std::string& session_id) const {
  std::lock_guard lock(sessions_mutex_);
  return sessions_.count(session_id) != 0;
}

void BridgeState::attach_listener(std::shared_ptr<detail::Listener> listener) { listener_ = std::move(listener); }

void BridgeState::stop() {
  if (listener_) listener_->stop();
}

void bridge_register(BridgeState& state, const std::string& session_id, BridgeSlot slot) {
  state.register_slot(session_id, std::move(slot));
}

void bridge_unregister(BridgeState& state, const std::string& session_id) {
  // The slot, if any, goes out of scope here: both channel ends close.
  state.take_slot(session_id);
}

}  // namespace zr::bridge
