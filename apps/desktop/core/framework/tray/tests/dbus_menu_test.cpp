// The tray menu as a host sees it over com.canonical.dbusmenu: its layout, and clicks on items.
#include "tray_fixture.hpp"

namespace zr::framework::tray::testing {
namespace {

// Plays the host's side of the menu. layout() fetches the entries with their ids, send_event()
// sends an event back for one of those ids, and the tests read the outcome from recorder_.menu.
// Ids are taken from the fetched layout, as a host would take them, so no test relies on how they
// are numbered.
class DbusMenuTest : public TrayBusTest {
 protected:
  Result<GVariantPtr> call_menu(const std::string& method, GVariant* parameters) {
    return call(client_.get(), item_bus_name(), "/MenuBar", "com.canonical.dbusmenu", method, parameters);
  }

  // The root's children, once the menu is on the bus (libdbusmenu exports it shortly after).
  std::vector<MenuEntry> layout() {
    std::vector<MenuEntry> entries;
    run_until([&] {
      // Parent 0 is the root, depth -1 asks for the whole tree and the empty name list for all
      // properties. The parameters are built inside the predicate so that each retry sends a fresh
      // variant.
      auto reply = call_menu("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
      if (reply) entries = menu_entries(reply->get());
      return reply.ok();
    });
    // Still empty if no call succeeded in time, so callers assert the size before they index.
    return entries;
  }

  Result<GVariantPtr> send_event(gint32 id, const char* event) {
    return call_menu("Event", g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u));
  }
};

TEST_F(DbusMenuTest, LayoutHoldsTheItemsInOrder) {
  auto tray = make_tray();
  const auto entries = layout();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, "Abrir Zavel Remote");
  EXPECT_EQ(entries[1].type, "separator");
  EXPECT_EQ(entries[2].label, "Sair");
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_TRUE(entries[2].enabled);
}

TEST_F(DbusMenuTest, ClickedItemsReachTheMenuHandlerByIdentifier) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  const auto entries = layout();
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_TRUE(send_event(entries[0].id, "clicked"));
  // The second click waits for the first to arrive, so the order compared below is the order of
  // the clicks.
  ASSERT_TRUE(run_until([&] { return recorder_.menu.size() == 1; }));
  ASSERT_TRUE(send_event(entries[2].id, "clicked"));
  ASSERT_TRUE(run_until([&] { return recorder_.menu.size() == 2; }));
  EXPECT_EQ(recorder_.menu, (std::vector<std::string>{"abrir", "sair"}));
  EXPECT_TRUE(recorder_.icons.empty());
}

TEST_F(DbusMenuTest, OtherEventsSeparatorsAndUnknownItemsChooseNothing) {
  TrayConfig config = program_tray_config();
  config.menu.push_back({"desligado", "Desligado", false});
  auto tray = make_tray(config);
  const auto entries = layout();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_FALSE(entries[3].enabled);
  (void)send_event(entries[0].id, "hovered");
  (void)send_event(entries[1].id, "clicked");  // the separator
  (void)send_event(entries[3].id, "clicked");  // greyed out
  (void)send_event(4242, "clicked");
  // An event that must not come cannot be waited for, so the loop runs for a fixed time to let a
  // stray one arrive.
  run_for(100ms);
  EXPECT_TRUE(recorder_.menu.empty());
  // The menu still answers.
  ASSERT_TRUE(send_event(entries[2].id, "clicked"));
  // The recorder was never cleared, so a list of exactly "sair" also rules out a late effect of
  // the four events above.
  EXPECT_TRUE(run_until([&] { return recorder_.menu == std::vector<std::string>{"sair"}; }));
}

TEST_F(DbusMenuTest, UnderscoresInTextsAreNotAccessKeys) {
  TrayConfig config = program_tray_config();
  config.menu[0].text = "Abrir_Zavel";
  auto tray = make_tray(config);
  const auto entries = layout();
  ASSERT_FALSE(entries.empty());
  // A single underscore in a menu label marks the next letter as its access key, and a doubled one
  // stands for the character itself.
  EXPECT_EQ(entries[0].label, "Abrir__Zavel");
}

}  // namespace
}  // namespace zr::framework::tray::testing
