#pragma once
// Instances of the core on temporary data directories, registered at a loopback signal server
// (with a relay), each with a command host, and calls through the dispatcher that wait for
// their one answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "recorded_windows.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/core/app_state.hpp"
#include "zr/shell/core/dispatcher.hpp"
#include "zr/shell/testing/recorded_events.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/shell/testing/loopback_servers.hpp"

namespace zr::shell::testing {

using namespace std::chrono_literals;
inline constexpr auto kAnswerBound = 10s;

class TestHost : public CommandHost {
 public:
  Result<std::shared_ptr<AppState>, std::string> app_state() override {
    if (!state) return refuse(state_error);
    return state;
  }
  AppControl app_control() override { return control; }
  void run_update_command(Command, AnswerFn answer) override {
    ++update_calls;
    answer(answer_error(std::string(kNotYetAvailable)));
  }

  std::shared_ptr<AppState> state;
  std::string state_error = "estado não registrado";
  AppControl control;
  int update_calls = 0;
};

// The answers of one call, and a wait for the first.
class Answers {
 public:
  AnswerFn sink() {
    return [this](Answer a) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(a));
      arrived_.notify_all();
    };
  }
  std::optional<Answer> first(std::chrono::milliseconds bound = kAnswerBound) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, bound, [&] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

// One instance: its data directory, its events, its command host with the core's state.
struct Instance {
  TempDir dir;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  TestHost host;
  std::vector<std::shared_ptr<Answers>> calls;

  const std::string& id() const { return host.state->local.identity.device_id(); }
  CoreAssembly& core() { return *host.state->core; }
  // Waits for an event of that name whose parsed payload satisfies `match`.
  std::optional<nlohmann::json> event(std::string_view name, const std::function<bool(const nlohmann::json&)>& match = {},
                                      std::chrono::milliseconds bound = kAnswerBound) {
    auto payload = events->wait_for(name, bound, [&](const std::string& text) {
      return !match || match(nlohmann::json::parse(text, nullptr, false));
    });
    if (!payload) return std::nullopt;
    return nlohmann::json::parse(*payload);
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  void start_servers() {
    auto started = LoopbackServers::start();
    ASSERT_TRUE(started);
    relay = std::move(started->relay);
    server = std::move(started->signal);
  }

  // A core whose settings point at the loopback signal server (started on first use); its
  // state is registered with its host. `adjust` may change the configuration first.
  Instance& start_instance(const std::string& alias = "", const std::function<void(CoreConfig&)>& adjust = {}) {
    if (!server) start_servers();
    auto& instance = *instances.emplace_back(std::make_unique<Instance>());
    settings::Settings s = settings::settings_default();
    s.server_url = server->url();
    s.alias = alias;
    EXPECT_TRUE(settings::save_settings_file(instance.dir.path(), s));
    CoreConfig config;
    config.data_dir = instance.dir.path();
    config.events = instance.events;
    config.windows = instance.windows;
    config.signal.timings.backoff_initial = 50ms;
    config.signal.timings.reconnect_pause = 50ms;
    if (adjust) adjust(config);
    auto core = CoreAssembly::start(config);
    EXPECT_TRUE(core) << (core ? "" : core.error().describe());
    if (core) instance.host.state = make_app_state(*core);
    return instance;
  }
  static bool online(Instance& instance, std::chrono::milliseconds bound = kAnswerBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      if (signal::signal_status(*instance.core().signal()).state == "online") return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // One call; its answer once it came (the call must be handled).
  std::optional<Answer> call(Instance& instance, std::string_view name, const nlohmann::json& args) {
    auto answers = std::make_shared<Answers>();
    EXPECT_TRUE(dispatch(instance.host, name, args, answers->sink())) << name;
    instance.calls.push_back(answers);
    auto first = answers->first();
    EXPECT_TRUE(first) << name << ": no answer";
    return first;
  }
  // The answer's text; the error text prefixed with "error: ".
  std::string text_of(Instance& instance, std::string_view name, const nlohmann::json& args) {
    auto answer = call(instance, name, args);
    if (!answer) return "(no answer)";
    return answer->ok() ? answer->value() : "error: " + answer->error();
  }
  // Calls through a host with no state registered.
  std::optional<Answer> call(std::string_view name, const nlohmann::json& args) {
    auto answers = std::make_shared<Answers>();
    EXPECT_TRUE(dispatch(bare, name, args, answers->sink())) << name;
    bare_calls.push_back(answers);
    return answers->first();
  }
  std::size_t received_with(const std::string& part) {
    std::size_t n = 0;
    for (const auto& text : server->received()) n += text.find(part) != std::string::npos;
    return n;
  }

  void TearDown() override {
    for (auto& instance : instances) {
      if (instance->host.state) { EXPECT_TRUE(instance->core().stop()) << "a task outlived the stop"; }
      for (auto& answers : instance->calls) EXPECT_EQ(answers->count(), 1u) << "a call was answered more than once";
    }
    for (auto& answers : bare_calls) EXPECT_EQ(answers->count(), 1u);
  }

  std::unique_ptr<testserver::RelayServer> relay;
  std::unique_ptr<testserver::SignalServer> server;
  std::vector<std::unique_ptr<Instance>> instances;
  TestHost bare;
  std::vector<std::shared_ptr<Answers>> bare_calls;
};

}  // namespace zr::shell::testing
