#pragma once
// A command host over a core started on a temporary data directory (its signal server is a
// loopback test server), and calls through the dispatcher that wait for their one answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zr/settings/settings.hpp"
#include "zr/shell/core/app_state.hpp"
#include "zr/shell/core/dispatcher.hpp"
#include "zr/shell/testing/recorded_events.hpp"
#include "zr/shell/testing/temp_dir.hpp"
#include "zr/testserver/signal_server.hpp"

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

class DispatchTest : public ::testing::Test {
 protected:
  // Starts a core whose settings point at a loopback signal server, and registers its state.
  void start_core(const std::string& alias = "") {
    auto started_server = testserver::SignalServer::start({});
    ASSERT_TRUE(started_server);
    server = std::move(started_server).value();
    settings::Settings s = settings::settings_default();
    s.server_url = server->url();
    s.alias = alias;
    ASSERT_TRUE(settings::save_settings_file(dir.path(), s));
    CoreConfig config;
    config.data_dir = dir.path();
    config.events = events;
    auto core = CoreAssembly::start(config);
    ASSERT_TRUE(core) << core.error().describe();
    host.state = make_app_state(*core);
  }

  // One call; its answer once it came (the call must be handled).
  std::optional<Answer> call(std::string_view name, const nlohmann::json& args) {
    auto answers = std::make_shared<Answers>();
    EXPECT_TRUE(dispatch(host, name, args, answers->sink())) << name;
    auto first = answers->first();
    EXPECT_TRUE(first) << name << ": no answer";
    pending.push_back(answers);
    return first;
  }

  void TearDown() override {
    if (host.state) EXPECT_TRUE(host.state->core->stop());
    for (auto& answers : pending) EXPECT_EQ(answers->count(), 1u) << "a call was answered more than once";
  }

  TempDir dir;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::unique_ptr<testserver::SignalServer> server;
  TestHost host;
  std::vector<std::shared_ptr<Answers>> pending;
};

}  // namespace zr::shell::testing
