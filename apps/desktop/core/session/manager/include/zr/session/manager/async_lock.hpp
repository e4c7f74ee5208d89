#pragma once
// Asynchronous locks for state that tasks hold across waits (sending on the signal queue,
// emitting). A lock is a channel with room for `count` tokens: sending a token takes a place
// (waiting, in arrival order, while every place is taken), receiving one back frees it. No
// strand is involved, so holders may resume on any thread of the runtime.
#include <cstddef>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::session {

class AsyncSemaphore {
 public:
  AsyncSemaphore(const boost::asio::any_io_executor& executor, std::size_t count) : places_(executor, count) {}
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  // Waits for a place. A waiter whose task is cancelled leaves the queue with an exception
  // (operation_aborted) and holds nothing.
  boost::asio::awaitable<void> acquire() {
    co_await places_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
  }
  bool try_acquire() { return places_.try_send(boost::system::error_code{}); }
  void release() { places_.try_receive([](boost::system::error_code) {}); }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> places_;
};

// Frees the place however the holder leaves (return, exception, cancellation).
class SemaphorePlace {
 public:
  SemaphorePlace() = default;
  explicit SemaphorePlace(AsyncSemaphore& owner) : owner_(&owner) {}
  SemaphorePlace(SemaphorePlace&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  SemaphorePlace& operator=(SemaphorePlace&& other) noexcept {
    if (this != &other) {
      reset();
      owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
  }
  ~SemaphorePlace() { reset(); }
  void reset() {
    if (owner_) std::exchange(owner_, nullptr)->release();
  }

 private:
  AsyncSemaphore* owner_ = nullptr;
};

// A value behind an asynchronous mutual-exclusion lock; reach it only through a Guard.
template <typename T>
class AsyncLocked {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() { unlock(); }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // Releases early; the guard is empty afterwards.
    void unlock() {
      if (owner_) std::exchange(owner_, nullptr)->lock_.release();
    }

   private:
    friend class AsyncLocked;
    explicit Guard(AsyncLocked* owner) : owner_(owner) {}
    AsyncLocked* owner_;
  };

  explicit AsyncLocked(const boost::asio::any_io_executor& executor) : lock_(executor, 1) {}
  AsyncLocked(const AsyncLocked&) = delete;
  AsyncLocked& operator=(const AsyncLocked&) = delete;

  boost::asio::awaitable<Guard> lock() {
    co_await lock_.acquire();
    co_return Guard(this);
  }
  std::optional<Guard> try_lock() {
    if (!lock_.try_acquire()) return std::nullopt;
    return Guard(this);
  }

 private:
  AsyncSemaphore lock_;
  T value_{};
};

}  // namespace zr::session
