// The password-check gate: the waiting limit, the worker limit and the back-off instant.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "manager_test_support.hpp"
#include "zr/session/manager/verification_gate.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::session {
namespace {

using namespace test;
using Clock = VerificationGate::Clock;

PasswordCheck equals_check() {
  return [](std::string_view hash, std::string_view password) { return hash == password; };
}

TEST(VerificationGate, WaitingPlacesAreBounded) {
  asio::io_context io;
  VerificationGate gate(io.get_executor(), VerificationLimits{.max_waiting = 2}, equals_check());
  auto a = gate.enter_waiting();
  auto b = gate.enter_waiting();
  auto c = gate.enter_waiting();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(c);
  EXPECT_EQ(gate.waiting(), 2u);
  a.reset();
  EXPECT_EQ(gate.waiting(), 1u);
  EXPECT_TRUE(gate.enter_waiting());  // a freed place is usable again (and freed once more here)
  EXPECT_EQ(gate.waiting(), 1u);
}

TEST(VerificationGate, DelayDoublesToTheCapAndSuccessResets) {
  asio::io_context io;
  VerificationGate gate(io.get_executor(), VerificationLimits{.first_delay = 10ms, .max_delay = 40ms},
                        equals_check());
  const std::vector<std::chrono::milliseconds> expected_next = {20ms, 40ms, 40ms};
  for (auto next : expected_next) {
    const auto before = Clock::now();
    auto ok = run_on(io, gate.verify("right", "wrong"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(*ok);
    EXPECT_EQ(gate.next_delay(), next);
    EXPECT_GT(gate.not_before(), before);
  }
  // The next check does not start before the instant, right password or not.
  const auto instant = gate.not_before();
  auto ok = run_on(io, gate.verify("right", "right"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(*ok);
  EXPECT_GE(Clock::now(), instant);
  EXPECT_EQ(gate.next_delay(), 10ms);
  EXPECT_LE(gate.not_before(), Clock::now());
}

TEST(VerificationGate, AtMostTheConfiguredChecksRunAtOnce) {
  asio::thread_pool runtime(4);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  PasswordCheck slow = [&](std::string_view, std::string_view) {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(20ms);
    --running;
    return true;
  };
  VerificationGate gate(runtime.get_executor(), VerificationLimits{.parallel = 2}, slow);
  std::atomic<int> done{0};
  for (int i = 0; i < 6; ++i) {
    asio::co_spawn(runtime, [&]() -> asio::awaitable<void> {
      std::string hash = "h";
      std::string password = "p";
      (void)co_await gate.verify(std::move(hash), std::move(password));
      ++done;
    }, asio::detached);
  }
  const auto deadline = Clock::now() + 5s;
  while (done < 6 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(done, 6);
  EXPECT_EQ(most, 2);
  runtime.join();
}

TEST(VerificationGate, DefaultCheckIsTheStoredArgon2Hash) {
  asio::io_context io;
  VerificationGate gate(io.get_executor(), VerificationLimits{.first_delay = 1ms});
  const Bytes salt(16, 7);
  auto hash = settings::hash_password_argon2id("segredo-longo", salt, settings::Argon2Cost{64, 1, 1});
  ASSERT_TRUE(hash);
  EXPECT_EQ(run_on(io, gate.verify(*hash, "segredo-longo")), std::optional<bool>(true));
  EXPECT_EQ(run_on(io, gate.verify(*hash, "outra")), std::optional<bool>(false));
  EXPECT_EQ(run_on(io, gate.verify("não é um hash", "x")), std::optional<bool>(false));
}

}  // namespace
}  // namespace zr::session
