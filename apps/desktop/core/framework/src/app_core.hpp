#pragma once
// The running application's shared state: what the handle, the windows and the backend reach.
// Lifetime: made by Builder::build, kept by App and by every AppHandle; run() ends by releasing
// the state, the plug-ins, the hooks and the backend, which breaks the cycles through handles.
#include <glib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_hub.hpp"
#include "main_call.hpp"
#include "main_queue.hpp"
#include "runtime.hpp"
#include "state_registry.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/detail/backend.hpp"

namespace zr::framework {

struct AppHooks {
  SetupHook setup;
  WindowEventHook window_event;
  InvokeHandler invoke;
  std::vector<ExitHook> exit;
};

class AppCore : public detail::BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(ApplicationContext context, std::unique_ptr<detail::Backend> backend, std::vector<std::string> args,
          std::unique_ptr<detail::StateRegistry> state, std::vector<std::shared_ptr<Plugin>> plugins, AppHooks hooks);
  ~AppCore() override;
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // ---- Life cycle (main thread).
  // Makes the calling thread the main thread, initialises the plug-ins and, unless one of them
  // ended the start, starts the backend.
  Status start();
  int run();
  // For an App destroyed without having run: stop what was started and release everything.
  void abandon();

  // ---- BackendHost (main thread).
  void on_page_message(const std::string& label, bool local_origin, std::string text,
                       std::function<void(std::string reply_text)> reply) override;
  void on_page_loaded(const std::string& label) override;
  void on_window_event(WindowEvent& event) override;
  AppHandle handle() override;

  // ---- Used by the handle, the windows and the seam (any thread unless said).
  detail::StateRegistry& state() { return *state_; }
  detail::Runtime& runtime() { return runtime_; }
  const ApplicationContext& context() const { return context_; }
  const std::vector<std::string>& args() const { return args_; }
  const InvokeHandler& invoke_handler() const { return hooks_.invoke; }
  bool on_main_thread() const;

  // Always queued; dropped once the loop has ended.
  void post(std::function<void()> work);
  // Queued, or run at once on the main thread after the loop has ended (exit hooks), so window
  // operations keep working until the backend stops.
  void on_main(std::function<void()> work);
  template <typename T>
  Result<T> call(std::function<Result<T>()> work) {
    return detail::call_on_main<T>(*queue_, on_main_thread(), std::move(work));
  }
  const std::shared_ptr<detail::MainQueue>& queue() const { return queue_; }

  // The backend while it runs; null before start and after stop. Main thread only.
  detail::Backend* backend() const { return backend_running_ ? backend_.get() : nullptr; }
  bool has_window(const std::string& label) const;  // main thread
  detail::EventHub& events() { return events_; }    // main thread

  // Any thread: sends to the windows that listen (all of them, or only `target`).
  void emit(std::string_view event, std::string payload_json, std::optional<std::string> target);
  // A close asked for by the page: the window-event hook may keep the window. Main thread.
  void request_close(const std::string& label);

  void request_exit(int code);
  void request_restart(std::optional<std::filesystem::path> program, std::optional<std::vector<std::string>> args);

 private:
  struct ExitRequest {
    int code = 0;
    bool restart = false;
    std::optional<std::filesystem::path> program;
    std::optional<std::vector<std::string>> args;
  };
  bool exit_requested() const;
  int exit_code() const;
  void release_context();
  void set_exit(ExitRequest request, bool override_earlier);
  Status initialize_plugins();
  Status create_configured_windows();
  void run_setup();
  void finish(bool run_exit_hooks);
  void release();
  int restart_or(int code);

  ApplicationContext context_;
  std::filesystem::path executable_;  // read at build, before an update can replace the file
  std::unique_ptr<detail::Backend> backend_;
  bool backend_running_ = false;
  std::vector<std::string> args_;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::size_t initialized_plugins_ = 0;  // shut down in reverse order by finish()
  AppHooks hooks_;
  std::unique_ptr<detail::StateRegistry> state_;
  detail::Runtime runtime_;
  detail::EventHub events_;
  std::shared_ptr<detail::MainQueue> queue_;
  GMainLoop* loop_ = nullptr;
  bool owns_context_ = false;
  bool ran_ = false;
  bool setup_completed_ = false;
  bool setup_failed_ = false;

  mutable std::mutex exit_mutex_;
  std::optional<ExitRequest> exit_;
};

}  // namespace zr::framework
