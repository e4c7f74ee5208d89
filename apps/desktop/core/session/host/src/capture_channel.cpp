/*
 * Passes host messages from one thread to a coroutine through a mutex-guarded deque held in a
 * state object that both ends share. A send appends under the lock and rings after releasing it;
 * the receiver looks at the queue first and awaits the doorbell only when it finds nothing. Each
 * end's destructor clears its own alive flag, which is how the other end learns of the closing.
 * Gauges hold the state weakly and so don't prolong its life.
 */
#include "zr/session/host/capture_channel.hpp"

#include <deque>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::session {

namespace asio = boost::asio;

// The queue under one lock, plus a doorbell: a one-place channel the sender rings after each
// change. A ring left pending while nobody waits wakes the next wait at once, so no change is
// missed; the queue itself is only touched under the lock.
struct CaptureChannelState {
  CaptureChannelState(asio::any_io_executor executor, std::size_t cap) : capacity(cap), doorbell(executor, 1) {}

  // The result is ignored on purpose: when the single place is taken, a ring is already pending,
  // and one is enough because the receiver rechecks the queue after waking.
  void ring() { doorbell.try_send(boost::system::error_code{}); }

  const std::size_t capacity;
  mutable std::mutex mutex;
  std::deque<protocol::HostMsg> queue;
  std::uint64_t taken = 0;
  bool sender_alive = true;
  bool receiver_alive = true;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> doorbell;
};

CaptureSender::CaptureSender(std::shared_ptr<CaptureChannelState> state) : state_(std::move(state)) {}
CaptureSender::CaptureSender(CaptureSender&&) noexcept = default;
CaptureSender& CaptureSender::operator=(CaptureSender&& other) noexcept {
  if (this != &other) {
    // The move leaves state_ null; the old end closes when `previous` goes out of scope, after the
    // new state is in place.
    CaptureSender previous(std::move(*this));  // closes our old end
    state_ = std::move(other.state_);
  }
  return *this;
}

CaptureSender::~CaptureSender() {
  // A moved-from sender has no state and must not report the end of sending.
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  state_->ring();
}

SendOutcome CaptureSender::try_send(protocol::HostMsg& msg) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return SendOutcome::closed;
    // With capacity 64 and 64 messages queued this returns full before the move, so the caller
    // still has its message.
    if (state_->queue.size() >= state_->capacity) return SendOutcome::full;
    state_->queue.push_back(std::move(msg));
  }
  state_->ring();
  return SendOutcome::sent;
}

std::size_t CaptureSender::free_places() const {
  std::lock_guard lock(state_->mutex);
  // Cannot underflow, since try_send never grows the queue past capacity: 60 queued of 64 gives 4.
  return state_->capacity - state_->queue.size();
}

CaptureReceiver::CaptureReceiver(std::shared_ptr<CaptureChannelState> state) : state_(std::move(state)) {}
CaptureReceiver::CaptureReceiver(CaptureReceiver&&) noexcept = default;
CaptureReceiver& CaptureReceiver::operator=(CaptureReceiver&& other) noexcept {
  if (this != &other) {
    CaptureReceiver previous(std::move(*this));  // closes our old end
    state_ = std::move(other.state_);
  }
  return *this;
}

CaptureReceiver::~CaptureReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  // Queued messages are dropped here rather than with the last owner, which may be the
  // capture thread.
  state_->queue.clear();
}

Received CaptureReceiver::try_receive() {
  std::lock_guard lock(state_->mutex);
  if (!state_->queue.empty()) {
    Received out{std::move(state_->queue.front()), false};
    state_->queue.pop_front();
    ++state_->taken;
    return out;
  }
  // The senders' end is reported only with an empty queue, so messages queued before the sender
  // went are still delivered.
  return Received{std::nullopt, !state_->sender_alive};
}

bool CaptureReceiver::ready() const {
  std::lock_guard lock(state_->mutex);
  return !state_->queue.empty() || !state_->sender_alive;
}

asio::awaitable<std::optional<protocol::HostMsg>> CaptureReceiver::receive() {
  // A ring can be stale: two sends may leave one ring, and once both messages are taken the next
  // wait ends at once with nothing queued, so the loop checks again.
  for (;;) {
    Received got = try_receive();
    if (got.msg) co_return std::move(got.msg);
    if (got.senders_gone) co_return std::nullopt;
    auto [ec] = co_await state_->doorbell.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;  // cancelled
  }
}

asio::awaitable<void> CaptureReceiver::wait_ready() {
  if (ready()) co_return;
  // The result is dropped, so a cancelled wait completes here just as a ring does.
  co_await state_->doorbell.async_receive(asio::as_tuple(asio::use_awaitable));
}

std::size_t CaptureReceiver::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

CaptureChannelGauge CaptureReceiver::gauge() const { return CaptureChannelGauge(state_); }

CaptureChannelGauge::CaptureChannelGauge(std::weak_ptr<const CaptureChannelState> state) : state_(std::move(state)) {}

std::optional<std::size_t> CaptureChannelGauge::capacity() const {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  return state->capacity;
}

std::optional<std::size_t> CaptureChannelGauge::queued() const {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  std::lock_guard lock(state->mutex);
  return state->queue.size();
}

std::optional<std::uint64_t> CaptureChannelGauge::taken() const {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  // Locked separately from queued(), so the two readings may belong to different moments.
  std::lock_guard lock(state->mutex);
  return state->taken;
}

CaptureChannel make_capture_channel(asio::any_io_executor executor, std::size_t capacity) {
  auto state = std::make_shared<CaptureChannelState>(std::move(executor), capacity);
  return CaptureChannel{CaptureSender(state), CaptureReceiver(state)};
}

}  // namespace zr::session
