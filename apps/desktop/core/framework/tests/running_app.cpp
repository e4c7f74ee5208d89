/*
 * Starts an application on its own thread and lets the test's thread drive it through promises and
 * timed waits. The constructor returns once setup has handed over an AppHandle or an exit code has
 * come. From then on on_main() and on_runtime() carry work to the application's threads, and
 * send() uses on_main() to enter a page message whose replies gather in a shared Replies. The exit
 * code comes through one promise, which wait_exit() reads.
 */
#include "running_app.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

namespace zr::framework::testing {

std::vector<std::string> granted_operations() {
  // "window.minimize" and "autostart.enable" are not in this list, and the routing tests count on
  // their being refused.
  return {"app.name",          "app.version",          "app.identifier",      "app.bundle_type",
          "event.listen",      "event.unlisten",       "event.emit",          "event.emit_to",
          "process.exit",      "process.restart",      "window.close",        "window.set_focus",
          "window.set_title",  "window.set_fullscreen", "window.is_fullscreen", "window.is_visible",
          "window.is_minimized", "window.is_focused",  "window.title",        "window.list",
          "window.scale_factor"};
}

ApplicationContext test_context() {
  ApplicationContext context;
  context.product_name = "Zavel Remote";
  context.version = "0.2.2";
  context.identifier = "com.example.zr-test";
  context.package.package_name = "zavel-remote";
  WindowConfig main;
  main.label = "main";
  main.title = "Zavel Remote";
  context.windows.push_back(main);
  std::vector<CommandGrant> grants;
  for (const std::string& operation : granted_operations()) {
    // The final true limits each grant to pages of local origin.
    grants.push_back(CommandGrant{operation, {"main", "session-*"}, true});
  }
  context.capabilities = CapabilityList(std::move(grants));
  return context;
}

void Replies::add(std::string text, bool on_main_thread) {
  std::lock_guard lock(mutex_);
  if (!on_main_thread) ++off_main_;
  texts_.push_back(std::move(text));
  arrived_.notify_all();
}

std::optional<std::string> Replies::first(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a reply that is already there returns at once.
  if (!arrived_.wait_for(lock, bound, [&] { return !texts_.empty(); })) return std::nullopt;
  return texts_.front();
}

std::size_t Replies::count() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

int Replies::off_main_thread() const {
  std::lock_guard lock(mutex_);
  return off_main_;
}

void on_runtime(const AppHandle& app, const std::function<void()>& work) {
  // Shared with the posted work because the wait below can run out first; a late run then still
  // finds a live promise.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  boost::asio::post(app.executor(), [work, done] {
    work();
    done->set_value();
  });
  // ASSERT leaves only this function: after a timeout the calling test goes on, with the failure
  // recorded.
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready) << "the runtime did not run the work";
}

RunningApp::RunningApp(Builder builder, SetupHook setup, ApplicationContext context, std::vector<std::string> args,
                       std::shared_ptr<FakeRecord> record) {
  // Must be settled before the thread starts, since the backend is built there from record_.
  if (record) record_ = std::move(record);
  std::promise<std::optional<AppHandle>> ready;
  auto ready_future = ready.get_future();
  // The lambdas share one promise, which cannot be copied. This scope's own reference keeps it
  // alive through the loop below; if it died unset, the future would become ready and get() would
  // throw.
  auto ready_shared = std::make_shared<std::promise<std::optional<AppHandle>>>(std::move(ready));
  builder.setup([setup = std::move(setup), ready_shared](AppHandle app) -> Status {
    Status status = setup ? setup(app) : Status{};
    // Set even when setup returned an error, so ready() says that setup ran and not that it
    // succeeded.
    ready_shared->set_value(app);
    return status;
  });
  main_ = std::thread([this, builder = std::move(builder), context = std::move(context), args = std::move(args),
                       ready_shared]() mutable {
    auto app = builder.build(std::move(context), std::make_unique<FakeBackend>(record_), std::move(args));
    if (!app) {
      // Written before the exit code is set, so whoever has seen the exit future ready can read
      // it.
      build_error_ = app.error().describe();
      exit_code_.set_value(-1);
      return;
    }
    const int code = app.value().run();
    exit_code_.set_value(code);
  });
  // Setup may never come (a failed build, an exit during the start): then the exit code does.
  for (;;) {
    if (ready_future.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
      handle_ = ready_future.get();
      return;
    }
    // The exit code is only looked at, not taken, so wait_exit() can still fetch it. handle_ stays
    // empty and ready() is false.
    if (exit_future_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return;
  }
}

RunningApp::~RunningApp() {
  if (!exit_ && handle_) handle_->exit(0);
  // Destroying a thread that is still joinable would terminate the program, and this one uses
  // members of the object.
  if (main_.joinable()) main_.join();
  handle_.reset();
}

void RunningApp::on_main(const std::function<void()>& work) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  handle_->post_to_main([work, done] {
    work();
    done->set_value();
  });
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready) << "the main thread did not run the work";
}

std::shared_ptr<Replies> RunningApp::send(const std::string& label, const std::string& text, bool local_origin) {
  auto replies = std::make_shared<Replies>();
  on_main([&] {
    // The callback holds its own reference to the replies, so an answer that comes after send()
    // has returned still has a place to go.
    record_->host->on_page_message(label, local_origin, text, [replies](std::string reply) {
      replies->add(std::move(reply), g_main_context_is_owner(g_main_context_default()));
    });
  });
  return replies;
}

std::string RunningApp::ask(const std::string& label, const std::string& text, bool local_origin) {
  return send(label, text, local_origin)->first().value_or("");
}

std::optional<int> RunningApp::wait_exit(std::chrono::milliseconds bound) {
  // A future gives its value once, so the code is kept in exit_ for later calls. After a timeout
  // nothing has been taken and the wait can be repeated.
  if (exit_) return exit_;
  if (exit_future_.wait_for(bound) != std::future_status::ready) return std::nullopt;
  exit_ = exit_future_.get();
  if (main_.joinable()) main_.join();
  return exit_;
}

}  // namespace zr::framework::testing
