#include "zr/session/manager/verification_gate.hpp"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/settings/secrets.hpp"

namespace zr::session {

namespace asio = boost::asio;

namespace {

// Runs on a worker of the gate's pool: the hash check blocks for tens of milliseconds.
asio::awaitable<bool> run_check(PasswordCheck check, std::string stored_hash, std::string password) {
  co_return check(stored_hash, password);
}

}  // namespace

VerificationGate::VerificationGate(const asio::any_io_executor& executor, VerificationLimits limits,
                                   PasswordCheck check)
    : limits_(limits),
      check_(check ? std::move(check) : PasswordCheck(&settings::verify_unattended_password)),
      workers_(executor, std::max<std::size_t>(1, limits.parallel)),
      pool_(std::max<std::size_t>(1, limits.parallel)),
      delay_(limits.first_delay) {}

VerificationGate::~VerificationGate() { pool_.join(); }

VerificationGate::WaitingPlace::WaitingPlace(WaitingPlace&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)) {}
VerificationGate::WaitingPlace& VerificationGate::WaitingPlace::operator=(WaitingPlace&& other) noexcept {
  if (this != &other) {
    reset();
    gate_ = std::exchange(other.gate_, nullptr);
  }
  return *this;
}
VerificationGate::WaitingPlace::~WaitingPlace() { reset(); }
void VerificationGate::WaitingPlace::reset() {
  if (auto* gate = std::exchange(gate_, nullptr)) {
    std::lock_guard lock(gate->mutex_);
    --gate->waiting_;
  }
}

VerificationGate::WaitingPlace VerificationGate::enter_waiting() {
  std::lock_guard lock(mutex_);
  if (waiting_ >= limits_.max_waiting) return WaitingPlace();
  ++waiting_;
  return WaitingPlace(this);
}

std::size_t VerificationGate::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

VerificationGate::Clock::time_point VerificationGate::not_before() const {
  std::lock_guard lock(mutex_);
  return not_before_;
}

std::chrono::milliseconds VerificationGate::next_delay() const {
  std::lock_guard lock(mutex_);
  return delay_;
}

asio::awaitable<bool> VerificationGate::verify(std::string stored_hash, std::string password) {
  co_await workers_.acquire();
  SemaphorePlace worker(workers_);

  // Holding a worker while the instant is ahead costs nothing: every other check waits for the
  // same instant. Re-read after each sleep, since another failure may have moved it.
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    const auto until = not_before();
    if (Clock::now() >= until) break;
    timer.expires_at(until);
    co_await timer.async_wait(asio::use_awaitable);
  }

  auto checking = asio::co_spawn(pool_, run_check(check_, std::move(stored_hash), std::move(password)),
                                 asio::use_awaitable);
  const bool ok = co_await std::move(checking);

  std::lock_guard lock(mutex_);
  if (ok) {
    delay_ = limits_.first_delay;
    not_before_ = Clock::time_point{};
  } else {
    not_before_ = Clock::now() + delay_;
    delay_ = std::min(limits_.max_delay, delay_ * 2);
  }
  co_return ok;
}

}  // namespace zr::session
