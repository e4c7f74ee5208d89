/*
 * Plays the notification watcher on a thread with its own main context, loop and bus connection,
 * so a test can block without stalling it. start() launches run() and waits until the phase says
 * whether the bus name was obtained; the destructor queues a quit and joins. Requests from the bus
 * are served on that thread, while tests read the items and announce a host from theirs. The mutex
 * guards the phase, the items and the host flag between the two.
 */
#include "test_watcher.hpp"

#include "glib_handles.hpp"

namespace zr::framework::tray::testing {
namespace {

// GDBus checks incoming calls against this description, so the callbacks see only declared members
// with arguments of the declared types.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

}  // namespace

// Returns null when the name was not obtained, for instance because another watcher owns it, or
// when five seconds pass without an outcome.
std::unique_ptr<TestWatcher> TestWatcher::start(Options options) {
  std::unique_ptr<TestWatcher> watcher(new TestWatcher(options));
  watcher->context_ = g_main_context_new();
  watcher->loop_ = g_main_loop_new(watcher->context_, FALSE);
  // The thread keeps a bare pointer: returning the unique_ptr does not move the object, and the
  // destructor joins before any member goes.
  watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
  std::unique_lock lock(watcher->mutex_);
  const bool settled = watcher->changed_.wait_for(lock, std::chrono::seconds(5),
                                                  [&] { return watcher->phase_ != Phase::Starting; });
  if (!settled || watcher->phase_ != Phase::Owning) {
    lock.unlock();
    return nullptr;  // the destructor stops the thread
  }
  return watcher;
}

TestWatcher::~TestWatcher() {
  if (thread_.joinable()) {
    // Queued on the watcher's context instead of quitting from here: a quit made before
    // g_main_loop_run() starts would be lost, whereas a queued one is dispatched once the loop
    // runs. If run() has already failed, the request stays undispatched and the join returns
    // anyway.
    g_main_context_invoke(
        context_, [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::vector<RegisteredItem> TestWatcher::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

// The flag is set before the signal goes out, so a client that reads the property again on hearing
// the signal gets true. The signal is emitted on the watcher's thread, where connection_ is set
// and cleared.
void TestWatcher::register_host() {
  {
    std::lock_guard lock(mutex_);
    options_.host = true;
  }
  g_main_context_invoke(
      context_, [](gpointer data) -> gboolean {
        auto* self = static_cast<TestWatcher*>(data);
        if (self->connection_) {
          g_dbus_connection_emit_signal(self->connection_, nullptr, "/StatusNotifierWatcher",
                                        "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered", nullptr,
                                        nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void TestWatcher::run() {
  // Must come before the object is registered: GDBus delivers its method calls to the context that
  // is the thread's default at that moment.
  g_main_context_push_thread_default(context_);
  auto settle = [this](Phase phase) {
    std::lock_guard lock(mutex_);
    phase_ = phase;
    changed_.notify_all();
  };
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GRef<GDBusConnection> connection(
      address ? g_dbus_connection_new_for_address_sync(
                    address,
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, nullptr)
              : nullptr);
  g_free(address);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  const guint registration =
      connection ? g_dbus_connection_register_object(connection.get(), "/StatusNotifierWatcher", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr)
                 : 0;
  g_dbus_node_info_unref(node);
  bool owning = false;
  // The name is requested only after the object is in place, so a client that reacts to the name
  // finds the object there. Without a reply the answer stays 0 and the phase becomes Failed.
  if (registration != 0) {
    // Synchronous on this thread's own connection: nothing here waits on the test's thread.
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    owning = answer == 1;  // primary owner
  }
  connection_ = connection.get();
  // Announced before the loop runs; calls arriving in between wait in the context until it does.
  settle(owning ? Phase::Owning : Phase::Failed);
  if (owning) g_main_loop_run(loop_);
  connection_ = nullptr;
  if (registration != 0) g_dbus_connection_unregister_object(connection.get(), registration);
  // Closing the connection gives the name up at once, as a panel that exits does.
  if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context_);
}

void TestWatcher::on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                 gpointer data) {
  auto* self = static_cast<TestWatcher*>(data);
  const std::string name = method;
  if (name == "RegisterStatusNotifierItem") {
    if (self->options_.refuse) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "recusado");
      return;
    }
    // Borrowed from `parameters`, so it is valid only during this call.
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard lock(self->mutex_);
      // Recorded before the reply is sent, so a client that has its answer is already in items().
      // Registering the same service twice adds two entries.
      self->items_.push_back(RegisteredItem{service, sender});
      self->changed_.notify_all();
    }
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
  }
  // Registering a host also ends here: it is acknowledged but does not change the host flag, which
  // register_host() sets.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* TestWatcher::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* property, GError**, gpointer data) {
  auto* self = static_cast<TestWatcher*>(data);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") {
    std::lock_guard lock(self->mutex_);
    return g_variant_new_boolean(self->options_.host);
  }
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  // What remains is the list of items. items() takes the mutex itself, so it must not be held
  // here; with no items the result is an empty array of strings.
  for (const RegisteredItem& item : self->items()) g_variant_builder_add(&builder, "s", item.service.c_str());
  return g_variant_builder_end(&builder);
}

}  // namespace zr::framework::tray::testing
