// The tray inside the application over the GTK backend: made by the setup hook through the
// application handle, shown to a watcher, clicked by a host from another connection.
#include <glib.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "tray_fixture.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/gtk/gtk_backend.hpp"
#include "running_app.hpp"

namespace zr::framework::tray::testing {
namespace {

using E = TrayIconEvent;

constexpr int kTimedOut = 99;

// What a panel does, from a thread of its own with blocking calls: wait for the item, click the
// icon, then choose "Sair" in its menu.
void play_host(const TestWatcher& watcher, std::atomic<bool>& stop, std::string& failure) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (watcher.items().empty()) {
    if (stop || std::chrono::steady_clock::now() > deadline) {
      failure = "the item never registered";
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  BlockingHost host;
  if (auto clicked = host.call_item("Activate", g_variant_new("(ii)", 1, 1)); !clicked) {
    failure = clicked.error().message;
  }
  if (Status chosen = host.click_menu("Sair"); !chosen) failure = chosen.error().message;
}

TEST(TrayInTheApplication, TheSetupHookMakesTheTrayAndItsMenuEndsTheProgram) {
  auto watcher = TestWatcher::start();
  ASSERT_TRUE(watcher);
  char data_dir[] = "/tmp/zr-tray-app-XXXXXX";
  ASSERT_TRUE(::mkdtemp(data_dir));

  std::vector<std::string> menu;
  std::vector<E> icons;
  Builder builder;
  builder.setup([&](AppHandle app) -> Status {
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 30, [](gpointer data) -> gboolean {
      static_cast<AppHandle*>(data)->exit(kTimedOut);
      return G_SOURCE_REMOVE;
    }, new AppHandle(app), [](gpointer data) { delete static_cast<AppHandle*>(data); });
    return app.create_tray(program_tray_config(),
                           TrayHandlers{[&](AppHandle app, const std::string& id) {
                                          menu.push_back(id);
                                          if (id == "sair") app.exit(0);
                                        },
                                        [&](AppHandle, const E& event) { icons.push_back(event); }});
  });
  ApplicationContext context = framework::testing::test_context();
  context.windows.clear();  // no web view is needed here
  auto app = builder.build(std::move(context), gtk::make_backend(std::filesystem::path(data_dir) / "web"), {});
  ASSERT_TRUE(app) << app.error().describe();

  std::atomic<bool> stop{false};
  std::string failure;
  std::thread host([&] { play_host(*watcher, stop, failure); });
  const int code = app->run();
  stop = true;
  host.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_TRUE(same_event(icons[0], E{E::Kind::Click, E::Button::Left, E::State::Released}));
  EXPECT_EQ(menu, std::vector<std::string>{"sair"});
  std::error_code ignored;
  std::filesystem::remove_all(data_dir, ignored);
}

}  // namespace
}  // namespace zr::framework::tray::testing
