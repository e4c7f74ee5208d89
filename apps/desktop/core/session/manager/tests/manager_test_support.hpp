#pragma once
// Fakes of what the session manager reaches outside itself (event sink, windows, the signal
// client's queue), a temporary data directory, and running coroutines to completion.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/base/testing/temp_dir.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::session::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct Event {
  std::string name;
  std::string payload;
};

class RecordedEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
    }
    changed_.notify_all();
  }
  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The "session-state" payloads, parsed.
  std::vector<nlohmann::json> states() const {
    std::vector<nlohmann::json> out;
    for (const auto& e : all()) {
      if (e.name == "session-state") out.push_back(nlohmann::json::parse(e.payload));
    }
    return out;
  }
  // Waits until a "session-state" with this state appears; its payload.
  std::optional<nlohmann::json> wait_state(const std::string& state, std::chrono::milliseconds bound = 10s) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, bound, [&] {
      for (const auto& e : events_) {
        if (e.name != "session-state") continue;
        auto value = nlohmann::json::parse(e.payload);
        if (value["state"] == state) {
          found = value;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class RecordedWindows : public WindowHost {
 public:
  Status open_viewer_window(const ViewerWindowSpec& spec) override {
    std::lock_guard lock(mutex);
    opened.push_back(spec);
    return {};
  }
  void present_main_window() override {
    std::lock_guard lock(mutex);
    ++presented;
  }
  std::mutex mutex;
  std::vector<ViewerWindowSpec> opened;
  int presented = 0;
};

// A signal client with no task behind it: the test reads what was queued.
struct SignalProbe {
  explicit SignalProbe(const asio::any_io_executor& executor)
      : channel(std::make_shared<signal::CommandChannel>(executor, signal::kCommandQueueCapacity)) {
    client.tx = std::make_shared<signal::CommandQueue>(channel);
    client.status = std::make_shared<signal::SharedRecord<signal::ServerStatus>>(signal::ServerStatus{});
    client.config = std::make_shared<signal::SharedRecord<signal::SignalConfig>>(signal::SignalConfig{});
  }
  void set_relay(std::optional<std::string> relay, std::string state = "online") {
    client.status->set(signal::ServerStatus{std::move(state), std::move(relay), std::nullopt});
  }
  // Every Send queued so far, as (to, payload).
  std::vector<std::pair<std::string, nlohmann::json>> drain() {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    while (channel->try_receive([&](boost::system::error_code, signal::SignalCommand command) {
      if (auto* send = std::get_if<signal::command::Send>(&command)) out.emplace_back(send->to, send->payload);
    })) {
    }
    return out;
  }
  std::shared_ptr<signal::CommandChannel> channel;
  signal::SignalClient client;
};

inline crypto::Identity fresh_identity() { return crypto::Identity::from_secret(crypto::random_array<32>()); }
inline std::string fresh_session_id() { return to_hex(crypto::random_array<16>()); }

// Runs `op` on `io` until it finished or `bound` passed; nothing when it did not finish.
// Runs `io` until `done` holds or `bound` passed.
template <typename Pred>
bool run_until(asio::io_context& io, Pred done, std::chrono::milliseconds bound = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (io.stopped()) io.restart();
    io.run_for(10ms);
  }
  return done();
}

template <typename T>
std::optional<T> run_on(asio::io_context& io, asio::awaitable<T> op, std::chrono::milliseconds bound = 5s) {
  std::optional<T> result;
  asio::co_spawn(io, [&result, o = std::move(op)]() mutable -> asio::awaitable<void> { result.emplace(co_await std::move(o)); },
                 asio::detached);
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!result && std::chrono::steady_clock::now() < deadline) {
    // Work handed to another pool leaves the context idle until it comes back.
    if (io.stopped()) io.restart();
    io.run_for(10ms);
  }
  return result;
}
inline bool run_on(asio::io_context& io, asio::awaitable<void> op, std::chrono::milliseconds bound = 5s) {
  auto wrapped = [](asio::awaitable<void> o) -> asio::awaitable<bool> {
    co_await std::move(o);
    co_return true;
  };
  return run_on(io, wrapped(std::move(op)), bound).has_value();
}

}  // namespace zr::session::test
