#include "zr/shell/update/update_state.hpp"

#include <boost/asio/use_awaitable.hpp>

namespace zr::shell::update {

class UpdateState::Guard {
 public:
  explicit Guard(UpdateState& state) : state_(&state) {}
  Guard(Guard&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Guard(const Guard&) = delete;
  ~Guard() {
    if (state_) state_->slot_.try_receive([](boost::system::error_code) {});
  }

 private:
  UpdateState* state_;
};

boost::asio::awaitable<UpdateState::Guard> UpdateState::lock() {
  co_await slot_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
  co_return Guard(*this);
}

boost::asio::awaitable<void> UpdateState::store(framework::updater::PendingUpdate update) {
  auto guard = co_await lock();
  pending_ = std::move(update);
}

boost::asio::awaitable<std::optional<framework::updater::PendingUpdate>> UpdateState::copy() {
  auto guard = co_await lock();
  co_return pending_;
}

}  // namespace zr::shell::update
