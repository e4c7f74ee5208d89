#pragma once
// The application object of our desktop framework layer: a builder that takes plug-ins, managed
// state, hooks and the command handler; the running application with its GLib main loop on the
// main thread; and a thread-safe handle that tasks on the shared runtime use to reach it.
//
// Threading: windows, web views, the tray and every hook live on the main thread. The handle may
// be used from any thread; whatever touches a window is carried onto the main context. Queries
// (window_info, is_fullscreen, open_window) wait for the main thread's answer; the main thread
// itself never waits on the runtime except in the setup hook (the bridge step).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "zr/base/result.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/framework/command.hpp"
#include "zr/framework/tray.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework {

class AppCore;  // private: the running application's shared state
namespace detail {
class Backend;
}
class AppHandle;

// A plug-in: initialised in registration order on the main thread by Builder::build, before the
// window system starts, shut down in reverse order when the loop has ended. It is also managed
// state under its own type, so the shell reaches it with `app.state<AutostartPlugin>()`.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // An error ends the start. A plug-in may ask the application to exit here (single instance):
  // the window system is then never started.
  virtual Status initialize(AppHandle app) = 0;
  virtual void shutdown() {}
};

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Focused, Unfocused };
  std::string label;
  Kind kind = Kind::CloseRequested;
  // Only meaningful for CloseRequested: the window stays.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

// One window, named by its label. Operations on a window that has gone fail with the
// framework's error (or do nothing where they return nothing).
class WindowRef {
 public:
  WindowRef(std::shared_ptr<AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }

  // Asynchronous: queued to the main thread in call order.
  void show() const;
  void hide() const;
  void minimize() const;
  void unminimize() const;
  void set_focus() const;
  void close() const;  // destroying a web view closes its page's connections
  void set_title(std::string title) const;
  void set_fullscreen(bool on) const;
  // Waits for the main thread.
  Result<WindowInfo> info() const;

 private:
  std::shared_ptr<AppCore> core_;
  std::string label_;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // ---- Managed state, by type. Registering a type twice is fatal; a missing type is an error.
  template <typename T>
  Result<std::shared_ptr<T>> try_state() const {
    auto any = find_state(typeid(T));
    if (!any) return fail(Error{std::string("estado não registrado: ") + typeid(T).name()});
    return std::static_pointer_cast<T>(any);
  }
  template <typename T>
  std::shared_ptr<T> state() const;  // aborts with a diagnostic when T was never registered
  template <typename T>
  void manage(std::shared_ptr<T> value) const {
    add_state(typeid(T), std::move(value));
  }

  // ---- Windows.
  std::optional<WindowRef> window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Builds a window with our page; fails with the framework's error text (a label in use, the
  // web view could not be made). Callable from any thread; waits for the main thread.
  Status open_window(WindowConfig config) const;

  // ---- Events: sent to every window whose page listens to that name; lost when none does.
  void emit(std::string_view event, std::string payload_json) const;

  // ---- Tray: the icon stays until the application ends.
  Status create_tray(TrayConfig config, TrayHandlers handlers) const;
  // Whether the icon is on screen now: a notification-area host shows it, or a tray has
  // embedded it. A watcher that took the icon with no host to show it does not count. Waits for
  // the main thread.
  bool tray_shown() const;
  // `done(shown)` runs once on the main thread: true as soon as the icon is on screen, false
  // when it is not within `limit` (at once when there is no icon). A panel that starts with the
  // session may come a little after the program, hence the wait.
  void when_tray_settled(std::function<void(bool shown)> done, std::chrono::milliseconds limit = kTraySettleTime) const;

  // ---- Process control.
  // Ends the main loop; the process then leaves `App::run` with this code once the exit hooks
  // and plug-ins are done. Callable from any thread.
  void exit(int code) const;
  // Ends the main loop like exit(0), then replaces the process with `program` (default: this
  // executable) and `args` (default: the original arguments). Descriptors are close-on-exec, so
  // nothing leaks.
  void restart(std::optional<std::filesystem::path> program = std::nullopt,
               std::optional<std::vector<std::string>> args = std::nullopt) const;

  // ---- Runtime and environment.
  // The shared multi-threaded Asio runtime; created on first use.
  boost::asio::any_io_executor executor() const;
  // Queues `work` onto the main thread (always queued, never run inline).
  void post_to_main(std::function<void()> work) const;
  bool on_main_thread() const;
  const ApplicationContext& context() const;
  const std::vector<std::string>& args() const;  // the process arguments after the program name
  // $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
  Result<std::filesystem::path> app_data_dir() const;
  // $XDG_CONFIG_HOME, else ~/.config.
  Result<std::filesystem::path> user_config_dir() const;

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<void> find_state(std::type_index type) const;
  void add_state(std::type_index type, std::shared_ptr<void> value) const;
  [[noreturn]] static void missing_state(std::type_index type);
  std::shared_ptr<AppCore> core_;
};

template <typename T>
std::shared_ptr<T> AppHandle::state() const {
  auto any = find_state(typeid(T));
  if (!any) missing_state(typeid(T));
  return std::static_pointer_cast<T>(any);
}

using SetupHook = std::function<Status(AppHandle)>;
using WindowEventHook = std::function<void(AppHandle, WindowEvent&)>;
// Returns true when the call's name is one of the application's commands (the call is then
// answered through its responder, now or later); false leaves the responder untouched and the
// framework rejects the call as an unknown command. Runs on the main thread.
using InvokeHandler = std::function<bool(AppHandle, CommandCall&)>;
// Runs on the main thread after the loop has ended, before plug-ins shut down and the runtime
// stops: the shell's orderly stop. Only after a setup hook that succeeded (a start that ended
// earlier has nothing of setup's to stop). Window operations still work here; calls from other
// threads that would wait for the main thread fail at once.
using ExitHook = std::function<void(AppHandle)>;

class App;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  template <typename P>
  Builder& plugin(std::shared_ptr<P> plugin) {
    add_state(typeid(P), plugin);  // stored as P itself, so state<P>() needs no cast from Plugin
    add_plugin(typeid(P), plugin);
    return *this;
  }
  template <typename T>
  Builder& manage(std::shared_ptr<T> value) {
    add_state(typeid(T), std::move(value));
    return *this;
  }
  Builder& on_window_event(WindowEventHook hook);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& on_exit(ExitHook hook);

  // `backend` is the window system: gtk::make_backend() for users, headless::make_backend(...)
  // for tests and machines without a desktop. Initialises the plug-ins, then starts the backend
  // unless a plug-in ended the start. Fails with the reason when a plug-in fails or the backend
  // cannot start (no display, the port is taken).
  Result<App> build(ApplicationContext context, std::unique_ptr<detail::Backend> backend,
                    std::vector<std::string> args);

 private:
  void add_plugin(std::type_index type, std::shared_ptr<Plugin> plugin);
  void add_state(std::type_index type, std::shared_ptr<void> value);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();
  AppHandle handle() const;
  // Ends at once when a plug-in ended the start. Otherwise creates the configured windows, runs
  // the setup hook once the loop is ready (its error is printed to standard error and the
  // process exits with code 1), runs the loop until exit() or restart(), then the exit hooks;
  // returns the exit code.
  int run();

 private:
  friend class Builder;
  explicit App(std::shared_ptr<AppCore> core);
  std::shared_ptr<AppCore> core_;
};

}  // namespace zr::framework
