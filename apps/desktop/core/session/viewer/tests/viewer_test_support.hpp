#pragma once
// What the viewer tests share: a runtime on two threads, a signal client whose queue the test
// serves (scripted lookup answers, recorded sends), recorded events and windows, a temporary
// data directory, and a session manager built from them.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/base/testing/temp_dir.hpp"
#include "zr/base/flow.hpp"
#include "zr/capture/fake_clipboard.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::session::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // upper bound for anything a test waits on

class Runtime {
 public:
  Runtime() : work_(asio::make_work_guard(*io_)) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_->run(); });
  }
  ~Runtime() { tear_down(); }
  // Stops the threads; the tasks stay as they are until tear_down.
  void stop() {
    work_.reset();
    if (io_) io_->stop();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  // Stops, then destroys the runtime with whatever tasks it still holds, as a quitting
  // application does.
  void tear_down() {
    stop();
    io_.reset();
  }
  asio::any_io_executor executor() { return io_->get_executor(); }
  asio::io_context& io() { return *io_; }

  // Runs `op` as a flow on the runtime and waits for its result; nothing when it did not finish
  // in time, or at once when the runtime is stopped.
  template <typename T>
  std::optional<T> run(asio::awaitable<T> op, std::chrono::milliseconds bound = kWait) {
    if (!running()) return std::nullopt;
    // Wrapped: co_spawn wants a default-constructible result.
    auto wrapped = [](asio::awaitable<T> o) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(o); };
    auto future = spawn_flow(io_->get_executor(), wrapped(std::move(op)), asio::use_future);
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
  bool run(asio::awaitable<void> op, std::chrono::milliseconds bound = kWait) {
    if (!running()) return false;
    auto future = spawn_flow(io_->get_executor(), std::move(op), asio::use_future);
    if (future.wait_for(bound) != std::future_status::ready) return false;
    future.get();
    return true;
  }

 private:
  bool running() const { return io_ && !io_->stopped(); }

  std::optional<asio::io_context> io_{std::in_place};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

struct Event {
  std::string name;
  nlohmann::json payload;
};

class RecordedEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), nlohmann::json::parse(payload_json)});
    }
    changed_.notify_all();
  }
  // The "session-state" payloads so far.
  std::vector<nlohmann::json> states() const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e.name == "session-state") out.push_back(e.payload);
    }
    return out;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // Waits until `count` "session-state" events with this state were emitted.
  bool wait_state(const std::string& state, std::size_t count = 1, std::chrono::milliseconds bound = kWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
      std::size_t seen = 0;
      for (const auto& e : events_) {
        if (e.name == "session-state" && e.payload["state"] == state) ++seen;
      }
      return seen >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class RecordedWindows : public WindowHost {
 public:
  Status open_viewer_window(const ViewerWindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(spec);
    if (failure_) return fail(*failure_);
    return {};
  }
  void present_main_window() override {}
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  std::vector<ViewerWindowSpec> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ViewerWindowSpec> opened_;
  std::optional<std::string> failure_;
};

// A signal client whose queue a small task of the test serves: lookups get the scripted
// answer for their device ID (none scripted: the reply never comes, and the lookup's own
// limit of 100 ms ends it), sends are recorded.
class FakeSignal {
 public:
  explicit FakeSignal(const asio::any_io_executor& executor)
      : channel_(std::make_shared<signal::CommandChannel>(executor, signal::kCommandQueueCapacity)),
        state_(std::make_shared<State>()) {
    client_.tx = std::make_shared<signal::CommandQueue>(channel_);
    client_.status = std::make_shared<signal::SharedRecord<signal::ServerStatus>>(signal::ServerStatus{});
    client_.config = std::make_shared<signal::SharedRecord<signal::SignalConfig>>(signal::SignalConfig{});
    client_.lookup_timeout = std::chrono::milliseconds(100);
    asio::co_spawn(executor, serve(channel_, state_), asio::detached);
  }

  const signal::SignalClient& client() const { return client_; }

  void answer(const std::string& device_id, signal::LookupReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->answers.insert_or_assign(device_id, std::move(reply));
  }
  // Every Send queued so far, as (to, payload).
  std::vector<std::pair<std::string, nlohmann::json>> sent() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent;
  }
  void forget(const std::string& device_id) {
    std::lock_guard lock(state_->mutex);
    state_->answers.erase(device_id);
  }
  std::vector<std::string> lookups() const {
    std::lock_guard lock(state_->mutex);
    return state_->lookups;
  }
  // Waits until a payload of this kind was sent; it, when it was.
  std::optional<std::pair<std::string, nlohmann::json>> wait_sent(const std::string& kind,
                                                                  std::chrono::milliseconds bound = kWait) {
    return wait_sent_where([&](const nlohmann::json& payload) { return payload.value("kind", "") == kind; }, bound);
  }
  // Waits until a payload that `matches` was sent (sends are recorded by the serving task, after
  // the sender has gone on); the first such, when one was.
  template <typename Matches>
  std::optional<std::pair<std::string, nlohmann::json>> wait_sent_where(Matches matches,
                                                                        std::chrono::milliseconds bound = kWait) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      for (auto& item : sent()) {
        if (matches(item.second)) return item;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

 private:
  struct State {
    std::mutex mutex;
    std::map<std::string, signal::LookupReply> answers;
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    std::vector<std::string> lookups;
    std::vector<signal::LookupReplySlot> unanswered;  // held, so the caller is not told "cancelled"
  };

  static asio::awaitable<void> serve(std::shared_ptr<signal::CommandChannel> channel, std::shared_ptr<State> state) {
    for (;;) {
      auto [ec, command] = co_await channel->async_receive(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      std::lock_guard lock(state->mutex);
      if (auto* send = std::get_if<signal::command::Send>(&command)) {
        state->sent.emplace_back(send->to, send->payload);
      } else if (auto* lookup = std::get_if<signal::command::Lookup>(&command)) {
        state->lookups.push_back(lookup->device_id);
        auto it = state->answers.find(lookup->device_id);
        if (it != state->answers.end()) {
          lookup->reply.send(it->second);
        } else {
          state->unanswered.push_back(std::move(lookup->reply));
        }
      }
    }
  }

  std::shared_ptr<signal::CommandChannel> channel_;
  std::shared_ptr<State> state_;
  signal::SignalClient client_;
};

inline crypto::Identity fresh_identity() { return crypto::Identity::from_secret(crypto::random_array<32>()); }

// Everything a viewer session manager is made of, the fakes kept for the test to look at.
struct ViewerWorld {
  ViewerWorld(Runtime& runtime, std::shared_ptr<bridge::BridgeState> bridge_state, SessionManagerOptions options = {})
      : signal(runtime.executor()),
        events(std::make_shared<RecordedEvents>()),
        windows(std::make_shared<RecordedWindows>()),
        clipboard(std::make_shared<capture::FakeClipboard>()),
        settings(std::make_shared<SharedSettings>()),
        identity(fresh_identity()),
        bridge(std::move(bridge_state)) {
    SessionManagerDeps deps{runtime.executor(), events, windows, identity, signal.client(), bridge, data.path(),
                            settings, HostPlatform{}};
    deps.host_platform.clipboard = clipboard;
    manager = SessionManager::create(std::move(deps), std::move(options));
  }

  TempDir data;
  FakeSignal signal;
  std::shared_ptr<RecordedEvents> events;
  std::shared_ptr<RecordedWindows> windows;
  std::shared_ptr<capture::FakeClipboard> clipboard;
  std::shared_ptr<SharedSettings> settings;
  crypto::Identity identity;
  std::shared_ptr<bridge::BridgeState> bridge;
  std::shared_ptr<SessionManager> manager;
};

}  // namespace zr::session::test
