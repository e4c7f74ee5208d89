#pragma once
// A session's cancellation token. Copies share one state; cancelling any copy wakes every task
// waiting on any copy, now or later. A child token is cancelled with its parent but can also be
// cancelled on its own without touching the parent.
#include <chrono>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace zr::session {

class CancelToken {
 public:
  // Waits complete through `executor`'s context.
  static CancelToken create(const boost::asio::any_io_executor& executor);

  CancelToken child() const;
  // Idempotent; callable from any thread.
  void cancel() const;
  bool cancelled() const;
  // Completes once the token is cancelled. Also completes (at once) when the waiting task is
  // itself cancelled, so it can be the losing side of a race.
  boost::asio::awaitable<void> wait() const;
  // Sleeps `duration` unless the token is cancelled first: true when the whole time passed,
  // false when cancelled (at once when it already was). No race of branches is involved, so
  // it is safe on any executor.
  boost::asio::awaitable<bool> sleep_for(std::chrono::milliseconds duration) const;

  // Whether both copies share one state.
  bool same_as(const CancelToken& other) const { return state_ == other.state_; }

  struct State;

 private:
  explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace zr::session
