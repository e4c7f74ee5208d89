#include "zr/session/manager/cancel_token.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::session {

namespace asio = boost::asio;

// Nothing is ever sent on the channel: closing it is the cancellation, and a closed channel
// completes every receive, pending or future, with an error.
struct CancelToken::State {
  explicit State(const asio::any_io_executor& executor) : executor(executor), closed_on_cancel(executor, 0) {}

  asio::any_io_executor executor;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> closed_on_cancel;
  std::atomic<bool> cancelled{false};
  std::mutex children_mutex;
  std::vector<std::weak_ptr<State>> children;
};

namespace {

void cancel_state(const std::shared_ptr<CancelToken::State>& state) {
  if (state->cancelled.exchange(true)) return;
  state->closed_on_cancel.close();
  std::vector<std::weak_ptr<CancelToken::State>> children;
  {
    std::lock_guard lock(state->children_mutex);
    children.swap(state->children);
  }
  for (auto& weak : children) {
    if (auto child = weak.lock()) cancel_state(child);
  }
}

}  // namespace

CancelToken CancelToken::create(const asio::any_io_executor& executor) {
  return CancelToken(std::make_shared<State>(executor));
}

CancelToken CancelToken::child() const {
  auto child = std::make_shared<State>(state_->executor);
  bool parent_cancelled = false;
  {
    std::lock_guard lock(state_->children_mutex);
    // Checked under the lock that cancel_state takes to collect the children, so a child made
    // while the parent is being cancelled is either collected or sees the flag.
    parent_cancelled = state_->cancelled.load();
    if (!parent_cancelled) {
      std::erase_if(state_->children, [](const std::weak_ptr<State>& weak) { return weak.expired(); });
      state_->children.push_back(child);
    }
  }
  if (parent_cancelled) cancel_state(child);
  return CancelToken(std::move(child));
}

void CancelToken::cancel() const { cancel_state(state_); }

bool CancelToken::cancelled() const { return state_->cancelled.load(); }

asio::awaitable<void> CancelToken::wait() const {
  auto state = state_;  // the wait keeps the state alive
  if (state->cancelled.load()) co_return;
  co_await state->closed_on_cancel.async_receive(asio::as_tuple(asio::use_awaitable));
}

}  // namespace zr::session

namespace zr::session {

asio::awaitable<bool> CancelToken::sleep_for(std::chrono::milliseconds duration) const {
  if (cancelled()) co_return false;
  // A child wakes the wait either way: the timer cancels it when the time is up, the parent
  // when it is cancelled.
  CancelToken waker = child();
  asio::steady_timer timer(state_->executor, duration);
  timer.async_wait([waker](boost::system::error_code) { waker.cancel(); });
  co_await waker.wait();
  timer.cancel();
  co_return !cancelled();
}

}  // namespace zr::session
