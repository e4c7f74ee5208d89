// The program's tray and main-window behaviour on a desktop: the shell's hooks, the framework,
// the GTK backend and the tray, with a watcher of ours on a private bus and a private Xvfb. The
// panel and the user are played from a thread of their own while the application runs its loop
// on this one; a second start is the real program.
#include <glib.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "tray_fixture.hpp"
#include "zr/framework/asset_bundle.hpp"
#include "zr/framework/gtk/gtk_backend.hpp"
#include "zr/shell/build_context.hpp"
#include "zr/shell/main_window.hpp"
#include "zr/shell/tray.hpp"
#include "zr/shell/window_system.hpp"

namespace zr::framework::tray::testing {
namespace {

constexpr int kScriptFailed = 98;
constexpr int kTimedOut = 99;
// How long a "--minimized" start waits here for its icon to show.
constexpr auto kSettle = 1500ms;

// Runs `work` on the main thread and waits for it (from the script's thread).
bool on_main(const AppHandle& app, const std::function<void()>& work) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  app.post_to_main([work, done] {
    work();
    done->set_value();
  });
  return future.wait_for(10s) == std::future_status::ready;
}

// The GTK window of the window with this label (the backend gives it the label as its role).
void with_window(const std::string& label, void (*act)(GtkWindow*)) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    const char* role = gtk_window_get_role(GTK_WINDOW(it->data));
    if (role && label == role) act(GTK_WINDOW(it->data));
  }
  g_list_free(windows);
}

// What the title-bar button does: a close request.
void request_close(const std::string& label) { with_window(label, gtk_window_close); }
void iconify(const std::string& label) { with_window(label, gtk_window_iconify); }

// The pop-up menu on the screen, if one is: its item texts; `dismiss` closes it as Escape would.
std::vector<std::string> shown_menu(bool dismiss) {
  std::vector<std::string> texts;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = items; item; item = item->next) {
      if (GTK_IS_SEPARATOR_MENU_ITEM(item->data)) texts.emplace_back("—");
      else if (GTK_IS_MENU_ITEM(item->data)) texts.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    }
    g_list_free(items);
    if (dismiss) gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
  }
  g_list_free(windows);
  return texts;
}

// The script's steps: each failure is noted and ends the program, so the test never hangs.
class Script {
 public:
  Script(AppHandle app, const TestWatcher* watcher) : app_(std::move(app)), watcher_(watcher) {}

  bool expect(bool held, const std::string& what) {
    if (!held && failure_.empty()) {
      failure_ = what;
      app_.exit(kScriptFailed);
    }
    return held;
  }
  bool wait_for(const std::function<bool()>& held, const std::string& what, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!held()) {
      if (std::chrono::steady_clock::now() > deadline) return expect(false, what + " (main: " + describe_main() + ")");
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  std::optional<WindowInfo> main_info() {
    auto main = app_.window("main");
    if (!main) return std::nullopt;
    auto info = main->info();
    return info ? std::optional<WindowInfo>(info.value()) : std::nullopt;
  }
  std::string describe_main() {
    auto info = main_info();
    if (!info) return "gone";
    return std::string(info->visible ? "visible" : "hidden") + (info->minimized ? ", minimised" : "") +
           (info->focused ? ", focused" : "");
  }
  bool main_is(bool visible) {
    auto info = main_info();
    return info && info->visible == visible;
  }
  bool main_in_front() {
    auto info = main_info();
    return info && info->visible && !info->minimized && info->focused;
  }
  bool tray_registered() { return watcher_ && watcher_->items().size() == 1; }
  // Registered is not yet shown: the tray asks the watcher for a host next.
  bool tray_shown() { return tray_registered() && app_.tray_shown(); }
  void close_main_and_see_it_hidden() {
    expect(on_main(app_, [] { request_close("main"); }), "the close request ran");
    wait_for([&] { return main_is(false); }, "closing main hides it");
  }

  AppHandle& app() { return app_; }
  const std::string& failure() const { return failure_; }

 private:
  AppHandle app_;
  const TestWatcher* watcher_;  // none on a desktop without one
  std::string failure_;
};

class MainWindowBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zr-shell-tray-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    root_ = pattern;
    // This process and the program it starts share a runtime folder and data of their own.
    for (const char* sub : {"run", "data", "config"}) {
      std::filesystem::create_directories(root_ / sub);
      ::chmod((root_ / sub).c_str(), 0700);
    }
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::unsetenv("ZAVEL_REMOTE_DATA_DIR");
    ::unsetenv("ZAVEL_AUTO_CONNECT");
    // A later start of the real program that finds no first instance (the first one failed and
    // ended) runs in full: its signal server and update feed are closed loopback ports then.
    const auto data = root_ / "data" / "remote.zavel.client";
    std::filesystem::create_directories(data);
    std::ofstream(data / "settings.json") << R"({"server_url": "ws://127.0.0.1:9/v1/signal"})";
    ::setenv("ZAVEL_UPDATE_TEST_FEED", "https://127.0.0.1:9/latest.json", 1);
    watcher_ = TestWatcher::start();
    ASSERT_TRUE(watcher_);
  }
  void TearDown() override {
    ::unsetenv("ZAVEL_UPDATE_TEST_FEED");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // How far the tray must have come before the script starts.
  enum class Gate { Shown, Registered, None };

  // The application as the program assembles it for these behaviours: its configuration, the
  // single-instance plug-in with the shell's callback, the shell's window hook, a setup that
  // builds the shell's tray and makes the "--minimized" start; then `script` runs on its own
  // thread, once the tray is as far as `gate` says, while the loop runs here.
  void run_program(const std::function<void(Script&)>& script, int expected_exit, std::vector<std::string> args = {},
                   Gate gate = Gate::Shown) {
    auto context = shell::build_context(framework::embedded_assets());
    ASSERT_TRUE(context) << context.error().describe();
    Builder builder;
    shell::add_single_instance(builder);
    builder.on_window_event(shell::on_main_window_event);
    builder.setup([](AppHandle app) -> Status {
      g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 60, [](gpointer data) -> gboolean {
        static_cast<AppHandle*>(data)->exit(kTimedOut);
        return G_SOURCE_REMOVE;
      }, new AppHandle(app), [](gpointer data) { delete static_cast<AppHandle*>(data); });
      Status tray = shell::build_tray(app);
      shell::minimized_start(app, kSettle);
      return tray;
    });
    auto app =
        builder.build(std::move(context.value()), gtk::make_backend(root_ / "data" / "webview"), std::move(args));
    ASSERT_TRUE(app) << app.error().describe();
    Script played(app->handle(), watcher_.get());
    std::thread player([&] {
      const bool ready =
          gate == Gate::None ||
          (gate == Gate::Registered && played.wait_for([&] { return played.tray_registered(); }, "the tray registered")) ||
          (gate == Gate::Shown && played.wait_for([&] { return played.tray_shown(); }, "the tray icon shown"));
      if (ready) script(played);
    });
    const int code = app->run();
    player.join();
    EXPECT_EQ(played.failure(), "");
    EXPECT_EQ(code, expected_exit);
  }

  std::filesystem::path root_;
  std::unique_ptr<TestWatcher> watcher_;
};

TEST_F(MainWindowBehaviourTest, TheTrayBringsTheMainWindowBackAndSairEndsTheProgram) {
  run_program(
      [](Script& s) {
        BlockingHost host;
        s.wait_for([&] { return s.main_is(true); }, "main starts shown");
        // Closing main hides it; the process and the tray stay.
        s.close_main_and_see_it_hidden();
        s.expect(s.tray_registered(), "the tray stays");

        // The right button opens the menu (a host that asks us for it); it and the middle
        // button and the wheel leave the window hidden.
        s.expect(host.call_item("ContextMenu", g_variant_new("(ii)", 3, 3)).ok(), "ContextMenu");
        std::vector<std::string> menu;
        s.wait_for([&] {
          on_main(s.app(), [&] { menu = shown_menu(false); });
          return !menu.empty();
        }, "the right button opens the menu");
        s.expect(menu == std::vector<std::string>{"Abrir Zavel Remote", "—", "Sair"}, "the menu's items");
        s.expect(on_main(s.app(), [] { shown_menu(true); }), "menu dismissed");
        s.expect(host.call_item("SecondaryActivate", g_variant_new("(ii)", 3, 3)).ok(), "SecondaryActivate");
        s.expect(host.call_item("Scroll", g_variant_new("(is)", 1, "vertical")).ok(), "Scroll");
        std::this_thread::sleep_for(200ms);
        s.expect(s.main_is(false), "other buttons do nothing");

        // Minimised while hidden, then the left click: shown, restored and focused.
        s.expect(on_main(s.app(), [] { iconify("main"); }), "iconify ran");
        s.wait_for([&] { auto i = s.main_info(); return i && i->minimized; }, "main minimised");
        s.expect(host.call_item("Activate", g_variant_new("(ii)", 3, 3)).ok(), "Activate");
        s.wait_for([&] { return s.main_in_front(); }, "Activate shows, restores and focuses main");

        // "Abrir Zavel Remote" does the same.
        s.close_main_and_see_it_hidden();
        s.expect(host.click_menu("Abrir Zavel Remote").ok(), "abrir clicked");
        s.wait_for([&] { return s.main_in_front(); }, "abrir shows main");

        // A viewer window closes for good.
        WindowConfig viewer;
        viewer.label = "session-test";
        viewer.title = "Sessão";
        s.expect(s.app().open_window(viewer).ok(), "viewer opened");
        s.expect(on_main(s.app(), [] { request_close("session-test"); }), "viewer close ran");
        s.wait_for([&] { return !s.app().window("session-test"); }, "the viewer window is gone");

        // "Sair" ends the program with code 0.
        s.expect(host.click_menu("Sair").ok(), "sair clicked");
      },
      0);
}

TEST_F(MainWindowBehaviourTest, ASecondStartWithMinimizedShowsTheFirstsMainWindowAndExitsZero) {
  run_program(
      [](Script& s) {
        s.close_main_and_see_it_hidden();
        gchar* argv[] = {const_cast<gchar*>(ZR_PROGRAM), const_cast<gchar*>("--minimized"), nullptr};
        gint status = -1;
        GError* error = nullptr;
        const bool ran = g_spawn_sync("/", argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                                      &error);
        if (error) g_error_free(error);
        s.expect(ran && g_spawn_check_wait_status(status, nullptr), "the second start exits 0");
        s.wait_for([&] { return s.main_in_front(); }, "the second start brings main forward");
        s.app().exit(0);
      },
      0);
}

// With a data directory of its own a start is not a second instance: it runs beside the first
// (its setup writes its settings), and the first's main window stays where it was.
TEST_F(MainWindowBehaviourTest, AStartWithItsOwnDataDirectoryRunsBesideTheFirst) {
  const auto own = root_ / "own-data";
  std::filesystem::create_directories(own);
  // Its signal server is a closed loopback port: nothing leaves the machine.
  std::ofstream(own / "settings.json") << R"({"server_url": "ws://127.0.0.1:9/v1/signal"})";
  run_program(
      [&](Script& s) {
        s.close_main_and_see_it_hidden();
        gchar** environment = g_environ_setenv(g_get_environ(), "ZAVEL_REMOTE_DATA_DIR", own.c_str(), TRUE);
        gchar* argv[] = {const_cast<gchar*>(ZR_PROGRAM), nullptr};
        GPid pid = 0;
        const bool spawned = g_spawn_async("/", argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                           nullptr);
        g_strfreev(environment);
        if (!s.expect(spawned, "the other instance started")) return;
        auto settings_written = [&] {
          std::ifstream file(own / "settings.json");
          std::stringstream text;
          text << file.rdbuf();
          return text.str().find("\"autostart_initialized\": true") != std::string::npos;
        };
        s.wait_for(settings_written, "the other instance ran its setup", 30s);
        int status = 0;
        s.expect(::waitpid(pid, &status, WNOHANG) == 0, "the other instance is still running");
        s.expect(s.main_is(false), "the first's main window stays hidden");
        // Ended here, long before anything of it runs on a timer.
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
        s.app().exit(0);
      },
      0);
}

// "--minimized" is what the start at log-in passes. Where a panel shows the icon the main window
// goes out of sight; where none does (a watcher without a host; no watcher and no XEmbed tray,
// as GNOME on Xorg without an extension) it stays up with a warning, and closing it minimises
// it instead of hiding it, so it can always be found again.
TEST_F(MainWindowBehaviourTest, AMinimizedStartHidesTheMainWindowOnlyWhereAnIconIsShown) {
  struct Row {
    const char* desktop;
    std::optional<TestWatcher::Options> watcher;
    bool icon_shown;
  };
  const Row rows[] = {
      {"a panel that shows the icon", TestWatcher::Options{}, true},
      {"a watcher without a host", TestWatcher::Options{.host = false}, false},
      {"no watcher, no tray", std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.desktop);
    watcher_.reset();
    if (row.watcher) {
      watcher_ = TestWatcher::start(*row.watcher);
      ASSERT_TRUE(watcher_);
    }
    LogCapture log("zavel_remote_lib");
    run_program(
        [&](Script& s) {
          if (row.icon_shown) {
            s.wait_for([&] { return s.main_is(false); }, "main hidden once the icon shows");
          } else {
            s.wait_for([&] { return log.contains("nenhuma área de notificação mostra o ícone"); }, "the warning");
            s.expect(s.main_is(true), "main stays up");
            // Closing it: the minimise request goes out (no window manager here carries it out)
            // and the window stays shown.
            s.expect(on_main(s.app(), [] { request_close("main"); }), "the close request ran");
            s.expect(on_main(s.app(), [] {}), "the window operations ran");
            s.expect(s.main_is(true), "closing main does not hide it");
          }
          s.app().exit(0);
        },
        0, {"--minimized"}, row.icon_shown ? Gate::Shown : row.watcher ? Gate::Registered : Gate::None);
  }
}

}  // namespace
}  // namespace zr::framework::tray::testing
