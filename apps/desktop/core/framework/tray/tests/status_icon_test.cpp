// The GTK status icon that stands in while no watcher runs: its look and what its buttons do.
#include "status_icon_tray.hpp"

#include "tray_fixture.hpp"

namespace zr::framework::tray::testing {
namespace {

// GtkStatusIcon and its functions are deprecated in GTK 3. The warnings are silenced from here to
// the matching end macro, which leaves the headers above out of it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

using E = TrayIconEvent;

// Builds the actions, the menu and the icon directly, with neither bus nor watcher. A signal
// emitted on the GtkStatusIcon should end as an entry in recorder_.icons, and an activated menu
// item as an identifier in recorder_.menu.
class StatusIconTest : public ::testing::Test {
 protected:
  // The order follows the dependencies: the menu needs the actions, and the icon needs both.
  void SetUp() override {
    actions_ = std::make_shared<const TrayActions>(recorder_.handlers(), AppHandle(core_));
    menu_ = std::make_unique<GtkTrayMenu>(config_.menu, actions_);
    icon_ = std::make_unique<StatusIconTray>(config_, actions_, *menu_);
  }
  // The icon was given a reference to *menu_, so it goes before the menu does.
  void TearDown() override {
    icon_.reset();
    menu_.reset();
  }

  // A button event as GTK would hand it to the icon's handlers.
  void button(GdkEventType type, guint number) {
    GdkEvent* event = gdk_event_new(type);
    event->button.button = number;
    event->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));  // freed with the event
    // A hand-made event names no device until one is set; the seat's pointer is what a real click
    // would carry.
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gboolean handled = FALSE;
    // GTK has no signal of its own for a double click: GDK_2BUTTON_PRESS also arrives as
    // button-press-event, and only the event's type tells them apart.
    const char* signal = type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event";
    g_signal_emit_by_name(icon_->status_icon(), signal, event, &handled);
    gdk_event_free(event);
  }

  std::vector<GtkWidget*> menu_items() {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_->widget()));
    for (GList* it = children; it; it = it->next) items.push_back(GTK_WIDGET(it->data));
    // Frees the list alone; the widgets still belong to the menu.
    g_list_free(children);
    return items;
  }

  TrayConfig config_ = program_tray_config();
  std::shared_ptr<AppCore> core_ = fake_core();
  // Declared ahead of actions_, which holds this recorder's handlers, so it is destroyed after
  // them.
  TrayRecorder recorder_;
  std::shared_ptr<const TrayActions> actions_;
  std::unique_ptr<GtkTrayMenu> menu_;
  std::unique_ptr<StatusIconTray> icon_;
};

TEST_F(StatusIconTest, ShowsTheConfiguredIconTitleAndTooltip) {
  GtkStatusIcon* icon = icon_->status_icon();
  EXPECT_STREQ(gtk_status_icon_get_title(icon), "Zavel Remote");
  gchar* tooltip = gtk_status_icon_get_tooltip_text(icon);
  EXPECT_STREQ(tooltip, "Zavel Remote");
  g_free(tooltip);
  EXPECT_TRUE(gtk_status_icon_get_visible(icon));
  GdkPixbuf* pixbuf = gtk_status_icon_get_pixbuf(icon);
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 4);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded, so the second one is reached through the stride. The picture is 4 x 2
  // pixels of 4 bytes: a row holds 16 bytes, and offset 15 of the second row is byte 16 + 15 = 31
  // of the source.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[3], 3);
  EXPECT_EQ(pixels[stride + 15], 31);  // the last byte of the second row
}

TEST_F(StatusIconTest, ButtonsBecomeIconEvents) {
  struct Case {
    GdkEventType type;
    guint button;
    E event;
  };
  const Case cases[] = {
      {GDK_BUTTON_PRESS, 1, {E::Kind::Click, E::Button::Left, E::State::Pressed}},
      {GDK_BUTTON_RELEASE, 1, {E::Kind::Click, E::Button::Left, E::State::Released}},
      {GDK_2BUTTON_PRESS, 1, {E::Kind::DoubleClick, E::Button::Left, E::State::Pressed}},
      {GDK_BUTTON_RELEASE, 2, {E::Kind::Click, E::Button::Middle, E::State::Released}},
      {GDK_BUTTON_RELEASE, 3, {E::Kind::Click, E::Button::Right, E::State::Released}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a size of 1 means that this one signal gave exactly one event.
    recorder_.icons.clear();
    button(c.type, c.button);
    ASSERT_EQ(recorder_.icons.size(), 1u) << c.type << "/" << c.button;
    EXPECT_TRUE(same_event(recorder_.icons[0], c.event)) << c.type << "/" << c.button;
  }
  EXPECT_TRUE(recorder_.menu.empty());
}

TEST_F(StatusIconTest, RightButtonPopsUpTheMenuWhoseItemsReportTheirIdentifiers) {
  // Emitted alone, without a button event before it, which is why no icon event is expected at the
  // end.
  g_signal_emit_by_name(icon_->status_icon(), "popup-menu", 3u, GDK_CURRENT_TIME);
  run_for(50ms);
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_toplevel(menu_->widget())));

  const auto items = menu_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "Abrir Zavel Remote");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[2])), "Sair");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  // The separator is activated as well, and the two identifiers below show that it reports
  // nothing.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  EXPECT_EQ(recorder_.menu, (std::vector<std::string>{"abrir", "sair"}));
  EXPECT_TRUE(recorder_.icons.empty());
}

TEST_F(StatusIconTest, MenuOnLeftClickPopsUpOnTheLeftRelease) {
  // The flag is changed while no icon exists, and the new icon is built from the changed
  // configuration with the same actions and menu.
  icon_.reset();
  config_.menu_on_left_click = true;
  icon_ = std::make_unique<StatusIconTray>(config_, actions_, *menu_);
  button(GDK_BUTTON_RELEASE, 1);
  run_for(50ms);
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_toplevel(menu_->widget())));
  // Opening the menu does not swallow the click: it is still reported.
  ASSERT_EQ(recorder_.icons.size(), 1u);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace
}  // namespace zr::framework::tray::testing
