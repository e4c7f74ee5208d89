// The tray on a private session bus of a process that has no display.
#include <gtk/gtk.h>

#include "tray_fixture.hpp"

namespace zr::framework::tray::testing {
namespace {

class NoDisplayTest : public TrayBusTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(gdk_display_get_default(), nullptr);
    TrayBusTest::SetUp();
  }
};

TEST_F(NoDisplayTest, WithoutWatcherTheProgramRunsWithoutTrayAndSaysSo) {
  LogCapture log("zavel_remote_lib::tray");
  auto tray = make_tray();
  ASSERT_TRUE(tray);
  ASSERT_TRUE(run_until([&] { return log.contains("nenhuma área de notificação"); }));
  EXPECT_EQ(tray->backend(), TrayBackend::None);
}

TEST_F(NoDisplayTest, AWatcherStillShowsTheItemAndTheRightButtonIsHarmless) {
  auto watcher = TestWatcher::start();
  ASSERT_TRUE(watcher);
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  ASSERT_TRUE(call_item("ContextMenu", g_variant_new("(ii)", 5, 5)));
  ASSERT_TRUE(run_until([&] { return recorder_.icons.size() == 1; }));
  EXPECT_EQ(recorder_.icons[0].button, TrayIconEvent::Button::Right);
  // A watcher that goes leaves no way to show an icon: no tray, a warning, the program goes on.
  LogCapture log("zavel_remote_lib::tray");
  watcher.reset();
  ASSERT_TRUE(run_until([&] { return log.contains("nenhuma área de notificação"); }));
  EXPECT_EQ(tray->backend(), TrayBackend::None);
}

// Without any session bus (and no display) the choice is made at once. Run in a fresh process so that no earlier
// test's bus connection is reused.
TEST(NoSessionBus, RunsWithoutTray) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zr-bus", 1);
        LogCapture log("zavel_remote_lib::tray");
        auto core = fake_core();
        auto tray = create_tray(program_tray_config(), TrayHandlers{}, AppHandle(core));
        bool ok = tray && tray.value()->backend() == TrayBackend::None && log.contains("nenhuma área");
        // Nothing could ever show the icon here: the answer comes at once, not after the limit.
        std::optional<bool> settled;
        if (ok) tray.value()->when_settled(std::chrono::hours(1), [&](bool shown) { settled = shown; });
        ok = ok && settled == false && !tray.value()->shown();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zr::framework::tray::testing
