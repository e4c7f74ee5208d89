// The status-notifier item against a watcher of ours on a private bus, with a display present.
#include <optional>

#include "tray_fixture.hpp"

namespace zr::framework::tray::testing {
namespace {

using E = TrayIconEvent;

// Adds nothing to the base but a suite name. The tests start a TestWatcher where they need one,
// make the tray and run the loop until its backend has settled. Then client_ plays the panel by
// calling the item on the bus, and recorder_ shows what reached the program's handlers.
class StatusNotifierTest : public TrayBusTest {};

// Gives a property as text for comparison with a literal. A failed read comes back as the error
// message in angle brackets, so the mismatch that follows prints the reason.
std::string string_property(GDBusConnection* client, const std::string& name) {
  auto value = get_property(client, item_bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
  if (!value) return "<" + value.error().message + ">";
  // Strings and object paths are returned bare; printing them would add quotes, '/MenuBar' instead
  // of /MenuBar.
  if (g_variant_is_of_type(value->get(), G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value->get(), G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value->get(), nullptr);
  // Other types take GVariant's text form without type annotations: a boolean reads false, and a
  // tuple appears in parentheses.
  gchar* printed = g_variant_print(value->get(), FALSE);
  std::string text = printed;
  g_free(printed);
  return text;
}

TEST_F(StatusNotifierTest, RegistersWithTheWatcherUnderItsOwnName) {
  auto watcher = TestWatcher::start();
  ASSERT_TRUE(watcher);
  auto tray = make_tray();
  ASSERT_TRUE(tray);
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  // Read once without waiting: the tray may report this backend only after the watcher has the
  // item.
  const auto items = watcher->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].service, item_bus_name());
  // The name the watcher was given belongs to the connection that registered it.
  auto owner = call(client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetNameOwner", g_variant_new("(s)", items[0].service.c_str()));
  ASSERT_TRUE(owner) << owner.error().message;
  const gchar* unique = nullptr;
  // "&s" borrows the string from the reply, so unique is valid only while owner lives.
  g_variant_get(owner->get(), "(&s)", &unique);
  EXPECT_EQ(unique, items[0].sender);
}

TEST_F(StatusNotifierTest, DescribesItselfThroughItsProperties) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  // Values are written as string_property returns them. IconName is empty because the picture
  // travels as pixels in IconPixmap, checked below.
  const std::pair<const char*, const char*> expected[] = {
      {"Id", "zavel-remote"},
      {"Title", "Zavel Remote"},
      {"Status", "Active"},
      {"Category", "ApplicationStatus"},
      {"Menu", "/MenuBar"},
      {"ItemIsMenu", "false"},
      {"IconName", ""},
      {"ToolTip", "('', [], 'Zavel Remote', '')"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(string_property(client_.get(), name), value) << name;

  auto pixmaps = get_property(client_.get(), item_bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                              "IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps->get()), 1u);
  GVariantPtr pixmap(g_variant_get_child_value(pixmaps->get(), 0));
  gint32 width = 0, height = 0;
  GVariant* raw_bytes = nullptr;
  // "@ay" hands out a reference of its own, which the GVariantPtr below takes over and releases.
  g_variant_get(pixmap.get(), "(ii@ay)", &width, &height, &raw_bytes);
  GVariantPtr bytes(raw_bytes);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  gsize length = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
  // 4 x 2 pixels of 4 bytes each make 32, with no padding between rows.
  ASSERT_EQ(length, 32u);
  // The first pixel's RGBA bytes 0,1,2,3 travel as A,R,G,B.
  EXPECT_EQ((std::vector<std::uint8_t>(data, data + 4)), (std::vector<std::uint8_t>{3, 0, 1, 2}));
}

TEST_F(StatusNotifierTest, WithoutATitleTheTooltipNamesTheItem) {
  auto watcher = TestWatcher::start();
  TrayConfig config = program_tray_config();
  config.title.clear();
  auto tray = make_tray(config);
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  // With the title cleared, the only configured text left to supply this value is the tooltip.
  EXPECT_EQ(string_property(client_.get(), "Title"), "Zavel Remote");
}

TEST_F(StatusNotifierTest, HostCallsBecomeIconEvents) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  struct Case {
    const char* method;
    // A function instead of a finished variant: the parameters are made just when their case is
    // called.
    GVariant* (*parameters)();
    std::optional<E> event;
  };
  const Case cases[] = {
      {"Activate", [] { return g_variant_new("(ii)", 10, 20); }, E{E::Kind::Click, E::Button::Left, E::State::Released}},
      {"SecondaryActivate", [] { return g_variant_new("(ii)", 10, 20); },
       E{E::Kind::Click, E::Button::Middle, E::State::Released}},
      // The right button: reported as such (the program does nothing with it) and the menu pops up.
      {"ContextMenu", [] { return g_variant_new("(ii)", 10, 20); },
       E{E::Kind::Click, E::Button::Right, E::State::Released}},
      {"Scroll", [] { return g_variant_new("(is)", 120, "vertical"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    recorder_.icons.clear();
    auto reply = call_item(c.method, c.parameters());
    ASSERT_TRUE(reply) << c.method << ": " << reply.error().message;
    // Gives an event time to arrive after the reply; for Scroll, which expects none, this is the
    // only chance to catch one.
    run_for(50ms);
    if (!c.event) {
      EXPECT_TRUE(recorder_.icons.empty()) << c.method;
      continue;
    }
    ASSERT_EQ(recorder_.icons.size(), 1u) << c.method;
    EXPECT_TRUE(same_event(recorder_.icons[0], *c.event)) << c.method;
  }
  EXPECT_TRUE(recorder_.menu.empty());
}

TEST_F(StatusNotifierTest, MalformedCallsAreRefusedAndChangeNothing) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  struct Case {
    const char* method;
    GVariant* parameters;
  };
  // In turn: a wrong type, no arguments, one argument too many, and a method that does not exist
  // with arguments that would otherwise fit. Each variant is used for a single call.
  const Case cases[] = {
      {"Activate", g_variant_new("(s)", "x")},
      {"Activate", nullptr},
      {"ContextMenu", g_variant_new("(iii)", 1, 2, 3)},
      {"Explode", g_variant_new("(ii)", 1, 2)},
  };
  for (const Case& c : cases) {
    auto reply = call_item(c.method, c.parameters);
    EXPECT_FALSE(reply) << c.method;
  }
  auto unknown = get_property(client_.get(), item_bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                              "NoSuchProperty");
  EXPECT_FALSE(unknown);
  run_for(50ms);
  EXPECT_TRUE(recorder_.icons.empty());
  // Still serving.
  ASSERT_TRUE(call_item("Activate", g_variant_new("(ii)", 0, 0)));
  // Exactly one event, so the refused calls above left nothing behind that arrives late.
  EXPECT_TRUE(run_until([&] { return recorder_.icons.size() == 1; }));
}

TEST_F(StatusNotifierTest, RegistersAgainWhenTheWatcherRestarts) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return watcher->items().size() == 1; }));
  // A separate wait, because the watcher records the item before the tray has learnt that its
  // registration succeeded.
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));

  watcher.reset();  // the panel exits: the status icon stands in meanwhile
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusIcon; }));

  watcher = TestWatcher::start();
  ASSERT_TRUE(watcher);
  // The new watcher starts with an empty list, so one item here can only come from a second
  // registration.
  ASSERT_TRUE(run_until([&] { return watcher->items().size() == 1; }));
  EXPECT_EQ(watcher->items()[0].service, item_bus_name());
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  // And the item answers as before.
  ASSERT_TRUE(call_item("Activate", g_variant_new("(ii)", 0, 0)));
  EXPECT_TRUE(run_until([&] { return recorder_.icons.size() == 1; }));
}

TEST_F(StatusNotifierTest, WithoutWatcherTheStatusIconStandsInUntilOneComes) {
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusIcon; }));
  auto watcher = TestWatcher::start();
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  EXPECT_EQ(watcher->items().size(), 1u);
}

TEST_F(StatusNotifierTest, RefusedRegistrationFallsBackToTheStatusIconWithAWarning) {
  LogCapture log("zavel_remote_lib::tray");
  auto watcher = TestWatcher::start(TestWatcher::Options{.refuse = true});
  ASSERT_TRUE(watcher);
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return log.contains("recusou o ícone"); }));
  // Checked without a further wait: the status icon must already be in place once the warning has
  // been seen.
  EXPECT_EQ(tray->backend(), TrayBackend::StatusIcon);
}

TEST_F(StatusNotifierTest, DroppingTheTrayTakesTheItemOffTheBus) {
  auto watcher = TestWatcher::start();
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusNotifier; }));
  tray.reset();
  // No wait separates this from the reset, so dropping the tray has to remove the item itself
  // rather than leave that for later.
  auto reply = call_item("Activate", g_variant_new("(ii)", 0, 0));
  EXPECT_FALSE(reply);
  EXPECT_TRUE(recorder_.icons.empty());
}

// The icon counts as shown only where something draws it: a watcher with a host. A watcher
// with no host, or no watcher (this display has no XEmbed tray for the status icon either),
// leaves it on no screen: a question about it settles false once its limit has passed.
TEST_F(StatusNotifierTest, ShownOnlyWhereAHostDrawsTheItem) {
  struct Row {
    const char* desktop;
    std::optional<TestWatcher::Options> watcher;
    bool shown;
  };
  const Row rows[] = {
      {"a watcher with a host", TestWatcher::Options{}, true},
      {"a watcher without a host", TestWatcher::Options{.host = false}, false},
      {"no watcher", std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.desktop);
    // Declared before the tray, so at the end of each round the tray goes first and then the
    // watcher, which frees the bus name for the next row.
    auto watcher = row.watcher ? TestWatcher::start(*row.watcher) : nullptr;
    // start() also returns null when it fails; this tells a failed start from a row that wants no
    // watcher.
    ASSERT_EQ(watcher != nullptr, row.watcher.has_value());
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    // Registration is awaited first, so the 300 ms below are spent on the question of a host and
    // not on registering.
    if (watcher) ASSERT_TRUE(run_until([&] { return watcher->items().size() == 1; }));
    std::optional<bool> settled;
    tray->when_settled(300ms, [&](bool shown) { settled = shown; });
    ASSERT_TRUE(run_until([&] { return settled.has_value(); }));
    EXPECT_EQ(*settled, row.shown);
    EXPECT_EQ(tray->shown(), row.shown);
    // Having registered is not enough: with a watcher but no host the tray still falls back to the
    // status icon.
    EXPECT_EQ(tray->backend(), row.shown ? TrayBackend::StatusNotifier : TrayBackend::StatusIcon);
    // Asked once shown: the answer comes at once.
    if (row.shown) {
      std::optional<bool> again;
      // The loop does not run between this call and the check, so the callback has to be called
      // from within when_settled().
      tray->when_settled(0ms, [&](bool shown) { again = shown; });
      EXPECT_EQ(again, true);
    }
  }
}

TEST_F(StatusNotifierTest, AHostThatComesLaterShowsTheIconAndAnswersTheWaiting) {
  auto watcher = TestWatcher::start(TestWatcher::Options{.host = false});
  ASSERT_TRUE(watcher);
  auto tray = make_tray();
  ASSERT_TRUE(run_until([&] { return watcher->items().size() == 1; }));
  std::optional<bool> settled;
  // The limit lies far beyond the 100 ms run next, so an answer in that time would not come from
  // the limit expiring.
  tray->when_settled(20s, [&](bool shown) { settled = shown; });
  run_for(100ms);
  EXPECT_FALSE(settled.has_value());
  EXPECT_FALSE(tray->shown());

  watcher->register_host();
  // The host's arrival alone has to answer the question asked earlier; nothing asks again.
  ASSERT_TRUE(run_until([&] { return settled.has_value(); }));
  EXPECT_TRUE(*settled);
  EXPECT_TRUE(tray->shown());
  EXPECT_EQ(tray->backend(), TrayBackend::StatusNotifier);

  // The watcher goes: no icon any more.
  watcher.reset();
  ASSERT_TRUE(run_until([&] { return tray->backend() == TrayBackend::StatusIcon; }));
  EXPECT_FALSE(tray->shown());
}

TEST_F(StatusNotifierTest, AQuestionStillOpenWhenTheTrayGoesIsDropped) {
  auto tray = make_tray();
  bool called = false;
  tray->when_settled(50ms, [&](bool) { called = true; });
  tray.reset();
  // Three times the limit of the question, so a timer that outlived the tray would have fired by
  // now.
  run_for(150ms);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zr::framework::tray::testing
