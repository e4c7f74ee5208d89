#pragma once
// The inside of the page channels: a mutex, a queue, at most one waiting receive, and the end
// of either side. Nothing else is shared between a sender and its receiver.
//
// A waiting receive holds its task (the coroutine waiting on it). It is resumed through the
// task's own executor, never inline; when the runtime shuts down with the receive still
// waiting, the runtime's WaitRegistry destroys the task without resuming it, as Asio does with
// its own pending operations. So a sender or receiver that goes away while the runtime
// abandons its tasks (a coroutine frame destroyed with its locals) finds a channel in order.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>

namespace zr::bridge::channel_detail {

// A channel while its receive waits, as the runtime's registry sees it.
class WaitingReceive : public std::enable_shared_from_this<WaitingReceive> {
 public:
  virtual ~WaitingReceive() = default;
  // Destroys the waiting task without resuming it (the runtime is going away).
  virtual void abandon() = 0;
};

// One per runtime (execution context): the channels whose receive waits on one of its tasks.
class WaitRegistry final : public boost::asio::execution_context::service {
 public:
  static boost::asio::execution_context::id id;
  explicit WaitRegistry(boost::asio::execution_context& context) : service(context) {}

  // False once the runtime has shut down: a receive then no longer waits.
  bool enter(const std::shared_ptr<WaitingReceive>& waiting);
  void leave(const WaitingReceive* waiting);

 private:
  void shutdown() override;

  std::mutex mutex_;
  bool shut_down_ = false;
  std::map<const WaitingReceive*, std::weak_ptr<WaitingReceive>> waiting_;
};

template <typename T>
class Core final : public WaitingReceive {
 public:
  explicit Core(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core() override {
    if (waiter_) waiter_->registry->leave(this);
  }

  // Queues `value`, or hands it to the waiting receive; false when the receiver is gone (the
  // value is then destroyed after the lock is released, as its credit may wake a sender).
  bool send(T value) {
    std::unique_lock lock(mutex_);
    if (receiver_gone_) return false;
    if (!waiter_) {
      queue_.push_back(std::move(value));
      return true;
    }
    Waiter waiter = take_waiter();
    lock.unlock();
    resume(std::move(waiter), std::move(value));
    return true;
  }

  // Every sender is gone: the receiver gets what is queued, then nothing.
  void end_sending() {
    std::unique_lock lock(mutex_);
    senders_gone_ = true;
    if (!waiter_) return;
    Waiter waiter = take_waiter();
    lock.unlock();
    resume(std::move(waiter), std::nullopt);
  }

  // The receiver is gone: later sends fail, and what is queued is destroyed now, outside the
  // lock (a value's credit may wake a task that sends again).
  void end_receiving() {
    std::deque<T> dropped;
    std::optional<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      receiver_gone_ = true;
      dropped.swap(queue_);
      if (waiter_) waiter.emplace(take_waiter());
    }
    if (waiter) resume(std::move(*waiter), std::nullopt);
  }

  // What a receive gets without waiting: true with the next value, or true with nothing once
  // every sender is gone and the queue is empty; false when it would have to wait.
  bool take_ready(std::optional<T>& out) {
    std::lock_guard lock(mutex_);
    return take_ready_locked(out);
  }

  // Completes with the next value, or nothing once every sender is gone, or nothing when the
  // wait is cancelled through the handler's cancellation slot. A value handed over just before
  // a cancellation still arrives: it is never lost to a race.
  template <typename CompletionToken>
  auto async_receive(CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(std::optional<T>)>(
        [](auto handler, std::shared_ptr<Core> core) { core->start_wait(std::move(handler)); }, token,
        std::static_pointer_cast<Core>(shared_from_this()));
  }

  void abandon() override {
    std::optional<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      if (waiter_) waiter.emplace(take_waiter());
    }
    // `waiter` and the task it holds are destroyed here, outside the lock.
  }

 private:
  // Moved only by construction: Boost 1.81's any_completion_handler move assignment wraps
  // the handler in itself again, without end.
  struct Waiter {
    template <typename Handler>
    Waiter(Handler h, const boost::asio::any_io_executor& fallback)
        : slot(boost::asio::get_associated_cancellation_slot(h)),
          executor(boost::asio::prefer(boost::asio::get_associated_executor(h, fallback),
                                       boost::asio::execution::outstanding_work.tracked)),
          registry(&boost::asio::use_service<WaitRegistry>(
              boost::asio::query(executor, boost::asio::execution::context))),
          handler(std::move(h)) {}
    Waiter(Waiter&&) = default;
    Waiter& operator=(Waiter&&) = delete;

    boost::asio::cancellation_slot slot;
    // The task's executor, counted as busy while the task waits.
    boost::asio::any_io_executor executor;
    WaitRegistry* registry;
    boost::asio::any_completion_handler<void(std::optional<T>)> handler;
    std::uint64_t id = 0;
  };

  template <typename Handler>
  void start_wait(Handler handler) {
    Waiter waiter(std::move(handler), executor_);
    std::optional<T> ready;
    if (!waiter.registry->enter(shared_from_this())) {
      resume_unregistered(std::move(waiter), std::nullopt);
      return;
    }
    std::unique_lock lock(mutex_);
    if (take_ready_locked(ready)) {
      lock.unlock();
      resume(std::move(waiter), std::move(ready));
      return;
    }
    waiter.id = ++waits_;
    if (waiter.slot.is_connected()) {
      std::weak_ptr<Core> weak = std::static_pointer_cast<Core>(shared_from_this());
      waiter.slot.assign([weak, id = waiter.id](boost::asio::cancellation_type type) {
        if (type == boost::asio::cancellation_type::none) return;
        if (auto core = weak.lock()) core->cancel_wait(id);
      });
    }
    waiter_.emplace(std::move(waiter));
  }

  void cancel_wait(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    if (!waiter_ || waiter_->id != id) return;  // already handed a value or the end
    Waiter waiter = take_waiter();
    lock.unlock();
    resume(std::move(waiter), std::nullopt);
  }

  bool take_ready_locked(std::optional<T>& out) {
    if (!queue_.empty()) {
      out.emplace(std::move(queue_.front()));
      queue_.pop_front();
      return true;
    }
    if (senders_gone_ || receiver_gone_) {
      out.reset();
      return true;
    }
    return false;
  }

  Waiter take_waiter() {
    Waiter waiter = std::move(*waiter_);
    waiter_.reset();
    return waiter;
  }

  void resume(Waiter waiter, std::optional<T> value) {
    waiter.registry->leave(this);
    resume_unregistered(std::move(waiter), std::move(value));
  }

  // Through the task's executor, so the task never runs inside a sender's call.
  static void resume_unregistered(Waiter waiter, std::optional<T> value) {
    auto executor = waiter.executor;
    boost::asio::post(executor, [waiter = std::move(waiter), value = std::move(value)]() mutable {
      // Runs where the canceller runs (the task's strand), so the slot is never touched twice
      // at once.
      if (waiter.slot.is_connected()) waiter.slot.clear();
      std::move(waiter.handler)(std::move(value));
    });
  }

  const boost::asio::any_io_executor executor_;  // for handlers without an executor of their own
  std::mutex mutex_;
  std::deque<T> queue_;
  bool senders_gone_ = false;
  bool receiver_gone_ = false;
  std::optional<Waiter> waiter_;
  std::uint64_t waits_ = 0;
};

}  // namespace zr::bridge::channel_detail
