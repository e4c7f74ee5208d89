/*
 * Publishes the tray icon as a D-Bus object that a desktop panel reads and calls. create() exports
 * the object and requests its bus name; after that the caller registers it with the watcher and
 * may ask whether a host is present. Calls from the host arrive in on_method_call and become icon
 * events or a GTK pop-up, while property reads are answered from values copied at creation.
 * Replies to our own calls come back on the loop, possibly after the item is gone, so their
 * callbacks work on a separate heap object and not on the item.
 */
#include "status_notifier_item.hpp"

#include <unistd.h>

#include "tray_config_check.hpp"

namespace zr::framework::tray {
namespace {

// GDBus checks incoming calls against this description, so a method or property has to be declared
// here before its handler can be reached. The value property() returns must have the type declared
// here.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The pending registration call: it outlives the item when the item goes first, so the answer
// checks the cancellation before it reaches back.
struct RegistrationCall {
  std::function<void(Status)> done;
};
// Carries the callback of ask_for_host under the same rule.
struct HostCall {
  std::function<void(bool)> done;
};

}  // namespace

// The item is built first because its address is the user data of the exported object. On either
// error return the item is destroyed, and its destructor skips the ids that are still 0.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus, const TrayConfig& config,
                                                                       std::shared_ptr<const TrayActions> actions,
                                                                       GtkTrayMenu* popup_menu) {
  // Filled by position, so the order must match the fields of Properties.
  Properties properties{config.id,          config.title,
                        config.tooltip,     config.icon.width,
                        config.icon.height, argb32_network_order(config.icon),
                        config.menu_on_left_click};
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(bus, std::move(properties), std::move(actions), popup_menu, config.menu));

  GError* raw_error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &raw_error);
  if (!node) {
    GErrorPtr error(raw_error);
    return fail("não foi possível criar o ícone da bandeja", error_text(error.get()));
  }
  // The setter is null because the described properties are all read-only.
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  item->registration_id_ = g_dbus_connection_register_object(bus, kItemObjectPath, node->interfaces[0], &vtable,
                                                             item.get(), nullptr, &raw_error);
  // The registration holds its own reference to the interface description, so ours can go on
  // success and failure alike.
  g_dbus_node_info_unref(node);
  if (item->registration_id_ == 0) {
    GErrorPtr error(raw_error);
    return fail("não foi possível criar o ícone da bandeja", error_text(error.get()));
  }
  // The name request goes out before any registration on this same connection, so the bus has
  // given us the name by the time a watcher hears of it.
  item->name_id_ = g_bus_own_name_on_connection(bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                nullptr, nullptr, nullptr, nullptr);
  return item;
}

// `actions` is copied, not moved, into actions_ because menu_, the last member to be built, needs
// it again. For process 4242 the bus name is org.kde.StatusNotifierItem-4242-1.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, Properties properties,
                                       std::shared_ptr<const TrayActions> actions, GtkTrayMenu* popup_menu,
                                       const std::vector<TrayMenuItem>& menu)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      properties_(std::move(properties)),
      actions_(actions),
      popup_menu_(popup_menu),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
      cancellable_(g_cancellable_new()),
      menu_(menu, actions) {}

// Cancelling makes pending calls finish with G_IO_ERROR_CANCELLED, which their callbacks take as
// the sign to drop `done`. Unsubscribing and unregistering keep GDBus from using the raw item
// pointer it was given.
StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (hosts_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), hosts_subscription_);
  if (name_id_ != 0) g_bus_unown_name(name_id_);
  if (registration_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_id_);
}

// Ownership of `call` passes to on_registered, which GDBus runs once in every outcome. With
// NO_AUTO_START the bus starts no watcher for this call, so without a running one `done` gets a
// failure.
void StatusNotifierItem::register_with_watcher(std::function<void(Status)> done) {
  auto* call = new RegistrationCall{std::move(done)};
  g_dbus_connection_call(bus_.get(), kWatcherBusName, kWatcherObjectPath, kWatcherInterface,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), on_registered, call);
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RegistrationCall> call(static_cast<RegistrationCall*>(data));
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  // The item may already be destroyed here, and whatever `done` refers to may be gone with it, so
  // it is released uncalled.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  if (error) {
    call->done(fail("o observador da área de notificação recusou o ícone", error_text(error.get())));
    return;
  }
  call->done({});
}

void StatusNotifierItem::ask_for_host(std::function<void(bool)> done) {
  auto* call = new HostCall{std::move(done)};
  g_dbus_connection_call(bus_.get(), kWatcherBusName, kWatcherObjectPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                         on_host_answer, call);
}

void StatusNotifierItem::on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HostCall> call(static_cast<HostCall*>(data));
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  bool registered = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    // g_variant_get hands out a reference for "v", which this holder releases.
    GVariantPtr held(value);
    // The type is checked first because the variant may hold anything: a string "true" counts as
    // false, just as a failed call does.
    registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  }
  call->done(registered);
}

// A later call replaces the earlier callback and keeps the one subscription, so a host change is
// not reported twice.
void StatusNotifierItem::on_hosts_changed(std::function<void()> changed) {
  hosts_changed_ = std::move(changed);
  if (hosts_subscription_ != 0) return;
  // Any sender: the signals come from the watcher's unique name, whoever owns the well-known one.
  hosts_subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kWatcherInterface, nullptr,
                                                           kWatcherObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           on_watcher_signal, this, nullptr);
}

void StatusNotifierItem::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                           const gchar* signal, GVariant*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string name = signal;
  // The subscription names no signal, so everything the watcher interface emits on this path
  // arrives here and is filtered by name. The callback learns only that something changed;
  // ask_for_host gives the current state.
  if ((name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") && self->hosts_changed_) {
    self->hosts_changed_();
  }
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                        gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // Answer first: a handler may take a while (it shows a window) and the host should not wait.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  using E = TrayIconEvent;
  const std::string name = method;
  if (name == "Activate") {
    // With item_is_menu set, a left click both opens the menu and reports the click, as the status
    // icon does on release. The coordinates sent by the host are not used; the menu opens at the
    // pointer.
    if (self->properties_.item_is_menu && self->popup_menu_) self->popup_menu_->popup(nullptr);
    self->actions_->icon(E::Kind::Click, E::Button::Left, E::State::Released);
  } else if (name == "SecondaryActivate") {
    self->actions_->icon(E::Kind::Click, E::Button::Middle, E::State::Released);
  } else if (name == "ContextMenu") {
    if (self->popup_menu_) self->popup_menu_->popup(nullptr);
    self->actions_->icon(E::Kind::Click, E::Button::Right, E::State::Released);
  }
  // Scroll: nothing to do with it.
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* property, GError** error, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  GVariant* value = self->property(property);
  // GDBus requires an error to be set whenever null is returned.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "propriedade desconhecida: %s", property);
  return value;
}

// The result is an array with a single size, so a 22 by 22 icon goes out as one entry of 22, 22
// and its bytes. The bytes are copied into the variant, and each floating variant is taken over by
// the one that encloses it.
GVariant* StatusNotifierItem::icon_pixmap() const {
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, properties_.icon_argb.data(),
                                              properties_.icon_argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(properties_.icon_width),
                                   static_cast<gint32>(properties_.icon_height), bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// Returns a new floating variant that GDBus takes over, or null for an unknown name.
GVariant* StatusNotifierItem::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(properties_.id.c_str());
  if (name == "Title") return g_variant_new_string(properties_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return icon_pixmap();
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  // The tooltip text goes into the third field, which hosts read as the tooltip's title.
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), properties_.tooltip.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(properties_.item_is_menu);
  // Hosts look for this path under the item's own bus name, while DbusMenu exports on the shared
  // session-bus connection; the two meet only if `bus` is that same connection.
  if (name == "Menu") return g_variant_new_object_path(kMenuObjectPath);
  return nullptr;
}

}  // namespace zr::framework::tray
