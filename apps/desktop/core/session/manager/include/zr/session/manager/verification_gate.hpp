#pragma once
// Guards the unattended password against online guessing and resource exhaustion, once per
// core instance: a bounded number of sessions may wait to authenticate, password hashes are
// checked on blocking workers a few at a time, and after a wrong password no check (of any
// session) starts before a "not before" instant that backs off with each consecutive failure.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "zr/session/manager/async_lock.hpp"

namespace zr::session {

struct VerificationLimits {
  std::chrono::milliseconds first_delay{1000};  // after the first wrong password in a row
  std::chrono::milliseconds max_delay{60000};   // the doubling stops here
  std::size_t max_waiting = 8;                   // sessions waiting to authenticate at once
  std::size_t parallel = 2;                      // hash checks running at once
};

// (stored hash, password) → whether they match. The default is the Argon2id check.
using PasswordCheck = std::function<bool(std::string_view stored_hash, std::string_view password)>;

class VerificationGate {
 public:
  using Clock = std::chrono::steady_clock;

  VerificationGate(const boost::asio::any_io_executor& executor, VerificationLimits limits = {},
                   PasswordCheck check = {});
  ~VerificationGate();
  VerificationGate(const VerificationGate&) = delete;
  VerificationGate& operator=(const VerificationGate&) = delete;

  // One session's place among those waiting to authenticate; freed when destroyed.
  class WaitingPlace {
   public:
    WaitingPlace() = default;
    WaitingPlace(WaitingPlace&& other) noexcept;
    WaitingPlace& operator=(WaitingPlace&& other) noexcept;
    ~WaitingPlace();
    explicit operator bool() const { return gate_ != nullptr; }
    void reset();

   private:
    friend class VerificationGate;
    explicit WaitingPlace(VerificationGate* gate) : gate_(gate) {}
    VerificationGate* gate_ = nullptr;
  };

  // An empty place when `max_waiting` sessions already wait.
  WaitingPlace enter_waiting();
  std::size_t waiting() const;

  // Waits for a worker and for the "not before" instant, then checks the password off the
  // network threads. A wrong password moves the instant to now plus the current delay and
  // doubles the delay (up to the maximum); a right one resets both.
  boost::asio::awaitable<bool> verify(std::string stored_hash, std::string password);

  Clock::time_point not_before() const;
  std::chrono::milliseconds next_delay() const;

 private:
  VerificationLimits limits_;
  PasswordCheck check_;
  AsyncSemaphore workers_;
  boost::asio::thread_pool pool_;
  mutable std::mutex mutex_;
  std::size_t waiting_ = 0;
  Clock::time_point not_before_{};
  std::chrono::milliseconds delay_;
};

}  // namespace zr::session
