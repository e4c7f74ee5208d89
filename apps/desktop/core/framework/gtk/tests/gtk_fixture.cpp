/*
 * Gives each window test a display, a temporary folder and a started backend, in that order, and
 * takes the backend and the folder down in reverse. Waiting goes through pump_until, which runs
 * the default main context on the test's own thread, so GTK and WebKit make progress only while a
 * test pumps. Windows are found by their role, and their pages are then reached through the web
 * view inside.
 */
#include "gtk_fixture.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "test_bundle.hpp"
#include "xvfb_server.hpp"
#include "zr/framework/gtk/gtk_backend.hpp"

namespace zr::framework::gtk::test {
namespace {

using capture::testing::XvfbServer;

// One server for the whole test process: GTK connects to one display once and keeps it.
const XvfbServer* shared_display(std::string& why) {
  // The initialiser runs once per process, so a failed start is remembered and not tried again.
  static std::optional<XvfbServer> server = [&] {
    std::optional<XvfbServer> started =
        XvfbServer::start(kScreenWidth, kScreenHeight, &why);
    // GTK reads DISPLAY when it opens its display, so this has to happen before a backend starts.
    if (started) setenv("DISPLAY", started->display_name().c_str(), 1);
    return started;
  }();
  return server ? &*server : nullptr;
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the clock, so one that already holds succeeds even with a
  // limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so the deadline is still checked when no events arrive. The 2
    // ms sleep is taken only when nothing was dispatched, which avoids a busy loop.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

void GtkDisplayTest::SetUp() {
  std::string why;
  if (!shared_display(why)) {
    // In CI a missing server is a failure, so the window tests cannot drop out unnoticed;
    // elsewhere they are skipped.
    if (capture::testing::running_in_ci()) FAIL() << "the window tests need Xvfb in CI: " << why;
    GTEST_SKIP() << "no Xvfb here: " << why;
  }
  char pattern[] = "/tmp/zr-gtk-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array;
  // afterwards it holds the folder's real name.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  data_dir_ = pattern;
}

void GtkDisplayTest::TearDown() {
  // The path is empty when SetUp stopped before making the folder, because TearDown runs even
  // then.
  if (!data_dir_.empty()) std::filesystem::remove_all(data_dir_);
}

void GtkBackendTest::SetUp() {
  GtkDisplayTest::SetUp();
  // A skip or failure in the base SetUp only returns from that function. Without this check the
  // backend would start with no display.
  if (IsSkipped() || HasFatalFailure()) return;
  context_.product_name = "Zavel Remote";
  context_.assets = page_bundle().bundle();
  context_.asset_headers = page_headers();
  start_backend(data_dir_ / "web");
}

void GtkBackendTest::TearDown() {
  // The tests' hooks hold references to their locals, which are gone now.
  host_.answer = nullptr;
  host_.on_event = nullptr;
  // The backend's web data lies inside the test's folder, so it has to stop before the base class
  // deletes that folder.
  stop_backend();
  GtkDisplayTest::TearDown();
}

void GtkBackendTest::start_backend(const std::filesystem::path& data_dir) {
  backend_ = make_backend(data_dir);
  const Status started = backend_->start(host_, context_);
  ASSERT_TRUE(started) << started.error().describe();
}

void GtkBackendTest::stop_backend() {
  // Lets a test stop the backend itself before TearDown does, and covers a SetUp that never made
  // one.
  if (!backend_) return;
  backend_->stop();
  backend_.reset();
  pump_for(std::chrono::milliseconds(50));
}

WindowConfig GtkBackendTest::window_config(const std::string& label, const std::string& page) {
  WindowConfig config;
  config.label = label;
  config.title = "Janela " + label;
  config.page = page;
  config.inner = Size{640, 400};
  return config;
}

void GtkBackendTest::open_loaded(const WindowConfig& config) {
  const Status created = backend_->create_window(config);
  ASSERT_TRUE(created) << created.error().describe();
  wait_page_ready(config.label);
}

void GtkBackendTest::wait_page_ready(const std::string& label) {
  ASSERT_NE(view(label), nullptr) << label;
  // The module script marks the body once it ran; earlier the document may not exist yet.
  bool ready = pump_until([&] {
    const PageResult result = run_in_page(view(label), "return document.body && document.body.dataset.ready;");
    // The value is JSON, so the string "1" arrives with its quotes. Before the script has run the
    // answer is null or undefined, and polling goes on.
    return result.ok && result.value == "\"1\"";
  });
  ASSERT_TRUE(ready) << "the page of " << label << " did not load";
}

GtkWindow* GtkBackendTest::gtk_window(const std::string& label) const {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* role = gtk_window_get_role(window);
    if (role && label == role) found = window;
  }
  // Frees only the list's nodes; the windows in it belong to GTK.
  g_list_free(all);
  return found;
}

WebKitWebView* GtkBackendTest::view(const std::string& label) const {
  GtkWindow* window = gtk_window(label);
  GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

PageResult GtkBackendTest::run_js(const std::string& label, const std::string& body) {
  WebKitWebView* web_view = view(label);
  if (!web_view) return PageResult{false, "no window " + label};
  return run_in_page(web_view, body);
}

}  // namespace zr::framework::gtk::test
