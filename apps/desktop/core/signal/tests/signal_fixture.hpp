#pragma once
// Runs signal clients on a small thread pool against the loopback test server, recording their
// events and the signal log lines.
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/signal/signal_client.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::signal::testing {

using namespace std::chrono_literals;
namespace asio = boost::asio;

struct RecordingSink final : EventSink {
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), std::move(payload));
  }
  std::vector<std::pair<std::string, std::string>> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<std::string> payloads(std::string_view event) {
    std::vector<std::string> out;
    for (auto& [name, payload] : snapshot())
      if (name == event) out.push_back(payload);
    return out;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

inline crypto::Identity test_identity(std::uint8_t seed) {
  crypto::Key32 secret{};
  secret.fill(seed);
  return crypto::Identity::from_secret(secret);
}

// Short figures so every test runs in well under a second or two.
inline SignalTimings fast_timings() {
  SignalTimings t;
  t.open_timeout = 2000ms;
  t.ping_interval = 10'000ms;
  t.backoff_initial = 20ms;
  t.backoff_max = 160ms;
  t.reconnect_pause = 20ms;
  t.lookup_timeout = 2000ms;
  t.idle_timeout = 10'000ms;
  t.close_grace = 200ms;
  t.warning_window = 0ms;  // every line written, so a test sees each
  return t;
}

class SignalFixture : public ::testing::Test {
 protected:
  ~SignalFixture() override {
    io.stop();
    for (auto& t : threads) t.join();
  }

  void run_threads(int count = 2) {
    for (int i = 0; i < count; ++i) threads.emplace_back([this] { io.run(); });
  }

  std::unique_ptr<testserver::SignalServer> start_server(testserver::SignalServerOptions options = {}) {
    if (options.relay_addr == "127.0.0.1:0") options.relay_addr = "127.0.0.1:4000";
    auto server = testserver::SignalServer::start(options);
    EXPECT_TRUE(server.ok()) << (server ? "" : server.error().describe());
    return server ? std::move(*server) : nullptr;
  }

  struct Client {
    SignalClient handle;
    std::shared_ptr<RecordingSink> events;
    std::shared_ptr<RelayedPayloadChannel> relayed;
    crypto::Identity identity;
  };

  Client start_client(SignalConfig config, SignalTimings timings = fast_timings(), std::uint8_t seed = 1,
                      TlsTrust trust = {}, std::function<void()> before_attempt = {}) {
    auto events = std::make_shared<RecordingSink>();
    auto relayed = make_relayed_payload_channel(io.get_executor());
    auto identity = test_identity(seed);
    auto handle = start_signal_client(io.get_executor(), events, identity, std::move(config), relayed,
                                      SignalClientOptions{timings, trust, std::move(before_attempt)});
    return Client{handle, events, relayed, identity};
  }

  // Starts a coroutine as a flow on the pool; the future holds its result (futures need a
  // default value). await() waits for it, at most `limit`.
  template <typename T>
  std::future<std::optional<T>> spawn(asio::awaitable<T> work) {
    return spawn_flow(io.get_executor(), wrap(std::move(work)), asio::use_future);
  }
  template <typename T>
  std::optional<T> await(asio::awaitable<T> work, std::chrono::milliseconds limit = 5000ms) {
    auto future = spawn(std::move(work));
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  bool await_void(asio::awaitable<void> work, std::chrono::milliseconds limit = 5000ms) {
    auto future = spawn_flow(io.get_executor(), std::move(work), asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready) return false;
    future.get();
    return true;
  }

  template <typename T>
  static asio::awaitable<std::optional<T>> wrap(asio::awaitable<T> work) {
    co_return co_await std::move(work);
  }

  template <typename Pred>
  static bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return pred();
  }

  static bool is_online(const Client& c) { return signal_status(c.handle).state == "online"; }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
  // The signal log lines, from before the threads start to after they ended.
  LogCapture log_capture{zr::log::kSignal, spdlog::level::debug};
};

inline SignalConfig config_for(const std::string& url, std::optional<std::string> fallback = std::nullopt,
                               std::optional<std::string> alias = std::nullopt) {
  return SignalConfig{url, std::move(fallback), std::move(alias)};
}

}  // namespace zr::signal::testing
