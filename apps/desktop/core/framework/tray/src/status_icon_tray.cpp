/*
 * Shows the tray icon as a GtkStatusIcon and turns its GTK signals into calls on the shared
 * actions. Presses and releases are reported as they arrive, while the menu, borrowed from the
 * caller, is popped up from the release or the popup-menu handler. A change of the embedded
 * property is passed on without its value, so the listener has to ask embedded() for the new
 * state.
 */
#include "status_icon_tray.hpp"

#include <cstring>

namespace zr::framework::tray {
namespace {

// The status icon is deprecated in GTK 3 but it is the one way into an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TrayIconEvent::Button button_of(guint button) {
  switch (button) {
    case 2:
      return TrayIconEvent::Button::Middle;
    case 3:
      return TrayIconEvent::Button::Right;
    default:
      return TrayIconEvent::Button::Left;
  }
}

}  // namespace

// Returns null when GDK cannot allocate the image. Expects icon.rgba to hold width * height * 4
// bytes.
GRef<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                              static_cast<int>(icon.height)));
  if (!pixbuf) return pixbuf;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  // Rows are copied one by one because a pixbuf may pad them: at width 22 a row is 88 bytes, and
  // row 2 is read from offset 176 but written at 2 * stride.
  const std::size_t row = std::size_t{icon.width} * 4;
  for (std::uint32_t y = 0; y < icon.height; ++y)
    std::memcpy(pixels + static_cast<std::size_t>(stride) * y, icon.rgba.data() + row * y, row);
  return pixbuf;
}

StatusIconTray::StatusIconTray(const TrayConfig& config, std::shared_ptr<const TrayActions> actions,
                               GtkTrayMenu& menu, std::function<void()> embedded_changed)
    : actions_(std::move(actions)),
      menu_(menu),
      menu_on_left_click_(config.menu_on_left_click),
      embedded_changed_(std::move(embedded_changed)) {
  GRef<GdkPixbuf> pixbuf = icon_pixbuf(config.icon);
  icon_.reset(pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf.get()) : gtk_status_icon_new());
  gtk_status_icon_set_name(icon_.get(), config.id.c_str());
  gtk_status_icon_set_title(icon_.get(), config.title.c_str());
  gtk_status_icon_set_tooltip_text(icon_.get(), config.tooltip.c_str());
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
  // Connected before the icon is made visible, so that the first embedding is reported too.
  g_signal_connect(icon_.get(), "notify::embedded", G_CALLBACK(on_embedded), this);
  gtk_status_icon_set_visible(icon_.get(), TRUE);
}

StatusIconTray::~StatusIconTray() {
  // Disconnected first, since hiding the icon may change its embedded state and would call back
  // into an object being destroyed.
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
}

gboolean StatusIconTray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<StatusIconTray*>(data);
  // GDK sends a double click as two ordinary presses followed by GDK_2BUTTON_PRESS, so the actions
  // see Click presses before the DoubleClick.
  const auto kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click;
  self->actions_->icon(kind, button_of(event->button), TrayIconEvent::State::Pressed);
  return FALSE;  // the icon's own handling (the right button's "popup-menu") goes on
}

gboolean StatusIconTray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<StatusIconTray*>(data);
  if (event->button == 1 && self->menu_on_left_click_) self->menu_.popup(reinterpret_cast<GdkEvent*>(event));
  self->actions_->icon(TrayIconEvent::Kind::Click, button_of(event->button), TrayIconEvent::State::Released);
  return FALSE;
}

bool StatusIconTray::embedded() const { return gtk_status_icon_is_embedded(icon_.get()); }

void StatusIconTray::on_embedded(GtkStatusIcon*, GParamSpec*, gpointer data) {
  auto* self = static_cast<StatusIconTray*>(data);
  if (self->embedded_changed_) self->embedded_changed_();
}

void StatusIconTray::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* self = static_cast<StatusIconTray*>(data);
  // The menu is anchored to this event, which is why the signal's own button and time go unused;
  // the copy is ours to free.
  GdkEvent* trigger = gtk_get_current_event();  // a copy, or null
  self->menu_.popup(trigger);
  if (trigger) gdk_event_free(trigger);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace zr::framework::tray
