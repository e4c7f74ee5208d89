/*
 * Takes an application from start to release on one main thread. start() claims the default main
 * context, initialises the plug-ins and then starts the backend; run() creates the windows, queues
 * the setup hook and turns the loop until an exit is requested. finish() then undoes what was
 * started, in a fixed order, and restart_or() returns the exit code or replaces the process. Other
 * threads reach the main thread through queue_, and the exit request has its own mutex because it
 * may come from any thread.
 */
#include "app_core.hpp"

#include <cstdio>
#include <exception>
#include <utility>

#include "framework_log.hpp"
#include "process_image.hpp"
#include "seam_message.hpp"
#include "seam_router.hpp"

namespace zr::framework {
namespace {

void diagnostic(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// Runs a user hook; an exception becomes an error so it never unwinds through the loop.
Status guarded(const char* what, const std::function<Status()>& hook) {
  try {
    return hook();
  } catch (const std::exception& e) {
    return fail(std::string(what) + " lançou uma exceção", e.what());
  } catch (...) {
    return fail(std::string(what) + " lançou uma exceção");
  }
}

}  // namespace

AppCore::AppCore(ApplicationContext context, std::unique_ptr<detail::Backend> backend, std::vector<std::string> args,
                 std::unique_ptr<detail::StateRegistry> state, std::vector<std::shared_ptr<Plugin>> plugins,
                 AppHooks hooks)
    : context_(std::move(context)),
      executable_(detail::current_executable()),
      backend_(std::move(backend)),
      args_(std::move(args)),
      plugins_(std::move(plugins)),
      hooks_(std::move(hooks)),
      state_(std::move(state)),
      queue_(std::make_shared<detail::MainQueue>(g_main_context_default())),
      loop_(g_main_loop_new(g_main_context_default(), FALSE)) {}

AppCore::~AppCore() {
  // Closed before the loop is released: the queue is shared and may outlive this object, and
  // queued work can hold the raw loop pointer.
  queue_->close();
  g_main_loop_unref(loop_);
}

// Rolls nothing back on an error; the counters and flags record how far it got, and finish()
// undoes that much.
Status AppCore::start() {
  if (!backend_) return fail("nenhum sistema de janelas foi dado ao aplicativo");
  // The thread that builds the application owns the default main context from now on: it is
  // the main thread, for the backend as for everything the handle carries there.
  if (!g_main_context_acquire(g_main_context_default())) {
    return fail("a thread principal do aplicativo já está em uso por outra thread");
  }
  // Remembered so that release_context() gives back only a context that was really acquired.
  owns_context_ = true;
  // The plug-ins first: a start that is not the first instance hands over and ends here, before
  // its window system has touched anything the running instance owns (its info file, its port).
  if (Status plugins = initialize_plugins(); !plugins) return plugins;
  // Counts as success although the backend never started; run() sees the same request and skips
  // the windows and the loop.
  if (exit_requested()) return {};
  if (Status started = backend_->start(*this, context_); !started) return started;
  // Set only after a successful start, so finish() never stops a backend that failed to start.
  backend_running_ = true;
  return {};
}

void AppCore::release_context() {
  if (std::exchange(owns_context_, false)) g_main_context_release(g_main_context_default());
}

// Needs a shared_ptr that already owns this object, so it cannot be called from the constructor.
AppHandle AppCore::handle() { return AppHandle(shared_from_this()); }

bool AppCore::on_main_thread() const { return g_main_context_is_owner(g_main_context_default()); }

// ---- Life cycle.

int AppCore::run() {
  if (ran_) {
    diagnostic("zr_framework: o aplicativo já rodou");
    return 1;
  }
  // Set before any work, so the App's destructor finds nothing left to abandon.
  ran_ = true;

  if (exit_requested()) {  // a plug-in ended the start (a second instance)
    finish(false);
    return restart_or(exit_code());
  }
  if (Status windows = create_configured_windows(); !windows) {
    diagnostic(windows.error().describe());
    finish(false);
    return 1;
  }
  // Queued so that setup runs inside the loop, with the windows already created.
  post([this] { run_setup(); });
  g_main_loop_run(loop_);

  // The exit hooks stop what setup started; without a completed setup there is nothing to stop.
  finish(setup_completed_);
  if (setup_failed_) return 1;
  return restart_or(exit_code());
}

Status AppCore::initialize_plugins() {
  for (const auto& plugin : plugins_) {
    Status status = guarded("o plug-in", [&] { return plugin->initialize(handle()); });
    ++initialized_plugins_;  // shut down even when it failed halfway
    if (!status) {
      return fail("falha ao iniciar o plug-in " + std::string(plugin->name()), status.error().describe());
    }
    // The remaining plug-ins are never initialised. If the second of three ends the start, the
    // count is 2 and finish() shuts down index 1, then index 0.
    if (exit_requested()) return {};
  }
  return {};
}

Status AppCore::create_configured_windows() {
  for (const WindowConfig& config : context_.windows) {
    if (Status made = backend_->create_window(config); !made) {
      return fail("falha ao criar a janela " + config.label, made.error().describe());
    }
  }
  return {};
}

void AppCore::run_setup() {
  // An exit requested before the loop got here skips setup, so the exit hooks are skipped as well.
  if (exit_requested()) return;
  // A missing setup hook counts as completed, so the exit hooks still run.
  Status status = guarded("o gancho de preparação", [&] { return hooks_.setup ? hooks_.setup(handle()) : Status{}; });
  if (status) {
    setup_completed_ = true;
    return;
  }
  diagnostic("falha na preparação do aplicativo: " + status.error().describe());
  setup_failed_ = true;
  // Overrides an earlier request: a setup that asks for a restart and then fails ends with code 1
  // and does not restart.
  set_exit({1, false, std::nullopt, std::nullopt}, true);
}

// The order matters: exit hooks and plug-ins run while the state and the backend are still there,
// then the runtime and the backend stop, and only then are the objects released. A hook that fails
// is logged and the next one still runs.
void AppCore::finish(bool run_exit_hooks) {
  // No caller may wait on the loop from here on; work for windows runs inline instead.
  queue_->close();
  if (run_exit_hooks) {
    for (const ExitHook& hook : hooks_.exit) {
      Status status = guarded("o gancho de saída", [&] {
        hook(handle());
        return Status{};
      });
      if (!status) detail::framework_log()->error("{}", status.error().describe());
    }
  }
  // Counts down from the last initialised plug-in: a count of 2 visits 1, then 0, and a count of 0
  // visits none.
  for (std::size_t i = std::exchange(initialized_plugins_, 0); i-- > 0;) {
    Status status = guarded("o plug-in", [&] {
      plugins_[i]->shutdown();
      return Status{};
    });
    if (!status) detail::framework_log()->error("{}", status.error().describe());
  }
  runtime_.stop();
  if (backend_running_) {
    // Cleared before the stop, so backend() is already null for anything the backend calls back
    // while it stops.
    backend_running_ = false;
    backend_->stop();
  }
  release();
  // Last, because until here this thread must still count as the main thread.
  release_context();
}

// Shares ran_ with run(), so finish() is reached through only one of them, and a later run() is
// refused.
void AppCore::abandon() {
  if (ran_) return;
  ran_ = true;
  finish(false);
}

// Leaves executable_, args_ and the exit request alone, since restart_or() reads them after
// finish(). The state registry is emptied but not destroyed, so state() still refers to a valid
// object.
void AppCore::release() {
  events_.clear();
  state_->clear();
  plugins_.clear();
  hooks_ = AppHooks{};
  backend_.reset();
}

int AppCore::restart_or(int code) {
  ExitRequest request;
  {
    std::lock_guard lock(exit_mutex_);
    if (!exit_ || !exit_->restart) return code;
    // Copied so that the mutex is not held while the process is being replaced.
    request = *exit_;
  }
  // A successful replacement does not return, so reaching the next line means an error. Without a
  // program or arguments in the request, the values from the build are used.
  Status replaced = detail::replace_process(request.program.value_or(executable_), request.args.value_or(args_));
  diagnostic(replaced.error().describe());
  return 1;
}

// ---- Exit and restart.

bool AppCore::exit_requested() const {
  std::lock_guard lock(exit_mutex_);
  return exit_.has_value();
}

int AppCore::exit_code() const {
  std::lock_guard lock(exit_mutex_);
  return exit_ ? exit_->code : 0;
}

// With override_earlier false, request_exit(3) followed by request_restart() still ends with 3 and
// no restart.
void AppCore::set_exit(ExitRequest request, bool override_earlier) {
  {
    std::lock_guard lock(exit_mutex_);
    if (exit_ && !override_earlier) return;  // the first request decides
    exit_ = std::move(request);
  }
  // Through the queue, so a request made before the loop runs still ends it.
  post([loop = loop_] { g_main_loop_quit(loop); });
}

void AppCore::request_exit(int code) { set_exit({code, false, std::nullopt, std::nullopt}, false); }

void AppCore::request_restart(std::optional<std::filesystem::path> program,
                              std::optional<std::vector<std::string>> args) {
  set_exit({0, true, std::move(program), std::move(args)}, false);
}

// ---- Main thread.

void AppCore::post(std::function<void()> work) {
  if (!queue_->post(work)) detail::framework_log()->debug("tarefa para a thread principal descartada");
}

void AppCore::on_main(std::function<void()> work) {
  // Not moved into the queue, because a closed queue leaves the work to be run below. On another
  // thread it is then dropped without a log line.
  if (queue_->post(work)) return;
  if (on_main_thread()) work();
}

bool AppCore::has_window(const std::string& label) const {
  if (!backend()) return false;
  for (const std::string& existing : backend_->labels()) {
    if (existing == label) return true;
  }
  return false;
}

// ---- Events.

void AppCore::emit(std::string_view event, std::string payload_json, std::optional<std::string> target) {
  // Checked on the calling thread, but the caller learns nothing of a refusal: it appears only in
  // the log.
  if (!detail::is_json_text(payload_json)) {
    detail::framework_log()->error("evento {} descartado: a carga não é JSON", event);
    return;
  }
  // The work runs later, so it owns copies of the name and the message, and `self` keeps the core
  // alive until then.
  post([self = shared_from_this(), message = detail::event_message(event, payload_json), name = std::string(event),
        target = std::move(target)] {
    detail::Backend* backend = self->backend();
    // The backend may not have started yet or may have stopped since the event was emitted; the
    // event is then lost.
    if (!backend) return;
    for (const std::string& label : self->events_.listeners(name)) {
      // A target narrows the listeners and does not add to them: a targeted window that does not
      // listen gets nothing.
      if (!target || *target == label) backend->post_to_page(label, message);
    }
  });
}

// ---- BackendHost.

void AppCore::on_page_message(const std::string& label, bool local_origin, std::string text,
                              std::function<void(std::string reply_text)> reply) {
  detail::route_page_message(*this, label, local_origin, std::move(text), std::move(reply));
}

// The new page has registered none of the old page's listeners, so they are forgotten.
void AppCore::on_page_loaded(const std::string& label) { events_.drop_window(label); }

void AppCore::on_window_event(WindowEvent& event) {
  // Done ahead of the hook check, so the listeners go even when no window-event hook is set.
  if (event.kind == WindowEvent::Kind::Destroyed) events_.drop_window(event.label);
  if (!hooks_.window_event) return;
  Status status = guarded("o gancho de janela", [&] {
    hooks_.window_event(handle(), event);
    return Status{};
  });
  if (!status) detail::framework_log()->error("{}", status.error().describe());
}

void AppCore::request_close(const std::string& label) {
  if (!has_window(label)) return;
  WindowEvent event{label, WindowEvent::Kind::CloseRequested};
  on_window_event(event);
  // The hook received the event by reference and may have set close_prevented. If it threw without
  // setting it, the error is logged and the window still closes.
  if (!event.close_prevented && backend()) backend_->close_window(label);
}

}  // namespace zr::framework
