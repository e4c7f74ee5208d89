#pragma once
// An application running on a thread of its own (its main thread) over the recording backend,
// driven from the test's thread as a page and the runtime would drive it. Every wait is bounded.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_backend.hpp"
#include "zr/framework/app.hpp"

namespace zr::framework::testing {

inline constexpr std::chrono::seconds kBound{10};

// The operations every test window is granted, for "main" and "session-*".
std::vector<std::string> granted_operations();
// Product "Zavel Remote" 0.2.2, identifier "com.example.zr-test", one window "main".
ApplicationContext test_context();

// The replies one seam message got.
class Replies {
 public:
  void add(std::string text, bool on_main_thread);
  // The first reply, or nothing when none came within the bound.
  std::optional<std::string> first(std::chrono::milliseconds bound = kBound) const;
  std::size_t count() const;
  // Replies that reached the backend off the main thread (there should be none).
  int off_main_thread() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> texts_;
  int off_main_ = 0;
};

// Runs `work` on one of the runtime's threads and waits for it to end.
void on_runtime(const AppHandle& app, const std::function<void()>& work);

class RunningApp {
 public:
  // `record` lets a test arrange the window system before the start (a tray that is shown).
  explicit RunningApp(Builder builder, SetupHook setup = {}, ApplicationContext context = test_context(),
                      std::vector<std::string> args = {}, std::shared_ptr<FakeRecord> record = nullptr);
  ~RunningApp();
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  // False when building failed or setup never came (then build_error() says why).
  bool ready() const { return handle_.has_value(); }
  const std::string& build_error() const { return build_error_; }
  AppHandle handle() const { return *handle_; }
  FakeRecord& record() { return *record_; }

  // Runs `work` on the main thread and waits for it to end.
  void on_main(const std::function<void()>& work);
  // One seam message from the page of `label`.
  std::shared_ptr<Replies> send(const std::string& label, const std::string& text, bool local_origin = true);
  // `send` and its first reply ("" when none came).
  std::string ask(const std::string& label, const std::string& text, bool local_origin = true);
  // Waits for run() to return; its exit code, or nothing past the bound.
  std::optional<int> wait_exit(std::chrono::milliseconds bound = kBound);

 private:
  std::shared_ptr<FakeRecord> record_ = std::make_shared<FakeRecord>();
  std::optional<AppHandle> handle_;
  std::string build_error_;
  std::promise<int> exit_code_;
  std::future<int> exit_future_ = exit_code_.get_future();
  std::optional<int> exit_;
  std::thread main_;
};

}  // namespace zr::framework::testing
