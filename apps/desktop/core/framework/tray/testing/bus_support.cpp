/*
 * Drives the tray from tests in two ways. On the thread that serves the tray, call() sends an
 * asynchronous request and run_until() iterates the main context until on_reply() has filled the
 * pending record. On another thread, BlockingHost makes synchronous calls while the serving thread
 * keeps its loop running. Both use connections of their own, and menu_entries() turns a layout
 * reply into plain entries that click_menu() searches by label.
 */
#include "bus_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "zr/base/log.hpp"

namespace zr::framework::tray::testing {

// The condition is tested before the first iteration, so one that already holds returns without
// dispatching anything. It is tested again after each iteration, so one met in the last iteration
// counts even if the deadline has just passed.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  GMainContext* context = g_main_context_ref_thread_default();
  // A tick every few milliseconds, so the deadline is seen even when nothing else fires.
  GSource* tick = g_timeout_source_new(5);
  g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context);
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, TRUE);
    met = done();
  }
  // The context holds its own reference to the tick; unref alone would leave it firing after this
  // returns.
  g_source_destroy(tick);
  g_source_unref(tick);
  g_main_context_unref(context);
  return met;
}

void run_for(std::chrono::milliseconds span) {
  const auto deadline = std::chrono::steady_clock::now() + span;
  // The limit lies a second beyond the span, so the condition ends the wait and not the limit.
  run_until([&] { return std::chrono::steady_clock::now() >= deadline; }, span + 1s);
}

// g_bus_get_sync would hand back the connection shared by the whole process; this one gets its own
// unique name. Null when the address or the connection cannot be had.
GRef<GDBusConnection> connect_client() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GRef<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  g_free(address);
  return connection;
}

namespace {

struct PendingCall {
  bool done = false;
  GVariantPtr reply;
  std::string error;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* raw_error = nullptr;
  pending->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (error) pending->error = error->message;
  pending->done = true;
}

}  // namespace

// A floating `parameters` is consumed by the call. The bus call times out after 5 seconds and the
// wait after 6, so a silent peer normally yields the bus's own timeout error; "sem resposta" means
// that on_reply() had not run even by then.
Result<GVariantPtr> call(GDBusConnection* connection, const std::string& destination, const std::string& path,
                         const std::string& interface, const std::string& method, GVariant* parameters) {
  // The pending record must outlive a call whose answer comes after the wait gave up.
  auto* pending = new PendingCall;
  g_dbus_connection_call(connection, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                         parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_reply, pending);
  if (!run_until([&] { return pending->done; }, 6s)) return fail("sem resposta");
  // Ownership is taken only once on_reply() has run, as nothing else will touch the record after
  // that.
  std::unique_ptr<PendingCall> owned(pending);
  if (!owned->error.empty()) return fail(owned->error);
  return std::move(owned->reply);
}

Result<GVariantPtr> get_property(GDBusConnection* connection, const std::string& destination,
                                 const std::string& path, const std::string& interface, const std::string& name) {
  auto reply = call(connection, destination, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface.c_str(), name.c_str()));
  if (!reply) return reply;
  GVariant* boxed = nullptr;
  // Get wraps its answer in a variant; the caller receives the inner value, with a reference of
  // its own.
  g_variant_get(reply->get(), "(v)", &boxed);
  return GVariantPtr(boxed);
}

// Holds a null pointer but still has a control block, so a weak_ptr to it is not expired and
// TrayActions goes on to call the handlers. A plain null shared_ptr would count as expired and
// every event would be dropped. Handlers must not reach through the handle they get.
std::shared_ptr<AppCore> fake_core() { return std::shared_ptr<AppCore>(nullptr, [](AppCore*) {}); }

// The handlers point back at this recorder, so it must stay in place and outlive the tray that
// holds them.
TrayHandlers TrayRecorder::handlers() {
  return TrayHandlers{
      [this](AppHandle, const std::string& id) { menu.push_back(id); },
      [this](AppHandle, const TrayIconEvent& event) { icons.push_back(event); },
  };
}

bool same_event(const TrayIconEvent& a, const TrayIconEvent& b) {
  return a.kind == b.kind && a.button == b.button && a.state == b.state;
}

std::vector<MenuEntry> menu_entries(GVariant* layout_reply) {
  std::vector<MenuEntry> entries;
  guint32 revision = 0;
  GVariant* raw_root = nullptr;
  // The reply is a revision and the root node: id, properties, children. Child 2 of the root is
  // therefore the array of entries, each boxed in a variant with the same three parts. Submenus
  // are unpacked only to be released.
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &raw_root);
  GVariantPtr root(raw_root);
  GVariantPtr children(g_variant_get_child_value(root.get(), 2));
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
    GVariantPtr child(g_variant_get_variant(boxed.get()));
    MenuEntry entry;
    GVariant* raw_properties = nullptr;
    GVariant* raw_grandchildren = nullptr;
    g_variant_get(child.get(), "(i@a{sv}@av)", &entry.id, &raw_properties, &raw_grandchildren);
    GVariantPtr properties(raw_properties), grandchildren(raw_grandchildren);
    const gchar* text = nullptr;
    // "&s" borrows from `properties`, hence the copy into the entry. A property that is absent or
    // of another type leaves the default: empty text, enabled true.
    if (g_variant_lookup(properties.get(), "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(properties.get(), "type", "&s", &text)) entry.type = text;
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties.get(), "enabled", "b", &enabled)) entry.enabled = enabled;
    entries.push_back(entry);
  }
  return entries;
}

BlockingHost::BlockingHost() : context_(g_main_context_new()) {
  // This thread's own context: nothing of the host is dispatched on the main thread's.
  g_main_context_push_thread_default(context_);
  connection_ = connect_client();
}

// Must run on the thread that built the object, because the context is pushed and popped on the
// calling thread's own stack.
BlockingHost::~BlockingHost() {
  connection_.reset();
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

Result<GVariantPtr> BlockingHost::call(const char* path, const char* interface, const char* method,
                                       GVariant* parameters) {
  if (!connection_) return fail("sem barramento");
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), item_bus_name().c_str(), path, interface, method,
                                                parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                &raw_error));
  GErrorPtr error(raw_error);
  if (error) return fail(std::string(method) + ": " + error->message);
  return reply;
}

Result<GVariantPtr> BlockingHost::call_item(const std::string& method, GVariant* parameters) {
  return call("/StatusNotifierItem", "org.kde.StatusNotifierItem", method.c_str(), parameters);
}

Status BlockingHost::click_menu(const std::string& label) {
  // The menu library exports its object once its own bus connection is ready, which on a loaded
  // machine can come a moment after the item registered; a panel then reads the layout again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto read_layout = [&] {
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list of names asks for all
    // properties.
    return call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  };
  auto layout = read_layout();
  // Only an unknown-method error is retried, recognised by the D-Bus error name that GDBus puts in
  // the message; call() must keep that text. Other errors end the loop at once.
  while (!layout && layout.error().message.find("UnknownMethod") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    layout = read_layout();
  }
  if (!layout) return fail(layout.error());
  for (const MenuEntry& entry : menu_entries(layout->get())) {
    // The first entry with the label wins, and its enabled flag is not consulted.
    if (entry.label != label) continue;
    auto clicked = call("/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u));
    if (!clicked) return fail(clicked.error());
    return {};
  }
  return fail("no menu entry " + label);
}

// Process 4242 gives org.kde.StatusNotifierItem-4242-1.
std::string item_bus_name() { return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"; }

// Keeps the 64 latest lines; older ones fall out. The logger's list of sinks has no lock, so build
// and destroy this while no other thread logs to the target.
LogCapture::LogCapture(std::string_view target)
    : logger_(zr::log::get(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
  logger_->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& sinks = logger_->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

bool LogCapture::contains(std::string_view text) const {
  for (const std::string& line : sink_->last_formatted()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace zr::framework::tray::testing
