// A GTK module the program-level tests load into the real program (GTK_MODULES=<this file>).
// It works on the main window from inside the program's own loop, through the page's own seam,
// in these steps:
//
//   ready       the page from our scheme shows this device's ID (its commands were answered)
//   online      the page shows the signal server as online (its "server-status" event arrived)
//   leave       the page asks for a new window at ZR_PROBE_FOREIGN and to navigate there
//   navigation  what the window shows a moment later (still our page, if both were refused)
//   screenshot  the main window as the X server shows it, saved to ZR_PROBE_SHOT (PNG)
//
// and then asks the program to quit through the page's own command. With ZR_PROBE_HOLD_MS it
// takes none of these steps: once the page has loaded, the window is kept that long, then
//
//   held        whether the main window is still shown (visible, mapped) and what it shows (href)
//
// before the quit. Each step appends one JSON line {"step": ..., "value": ...} (or "error") to
// ZR_PROBE_OUT, which the test reads as it grows. Without ZR_PROBE_OUT the module does nothing.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace {

constexpr guint kPollMs = 50;
constexpr guint kNavigationSettleMs = 1500;

// The page's side of the waits, an async function body: polls `test` until it holds or `ms`
// pass, then returns what the page shows.
constexpr const char* kPageHelpers = R"js(
const until = async (test, ms) => {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return true;
};
const text = () => (document.body ? document.body.innerText : "");
const shows = () => ({
  label: window.__zr ? window.__zr.label : null,
  href: location.href,
  theme: document.documentElement.getAttribute("data-theme"),
  text: text(),
});
)js";

struct Probe {
  std::string out;
  std::string shot;
  std::string foreign;
  guint hold_ms = 0;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
};

void write_line(const Probe& probe, const nlohmann::json& line) {
  if (FILE* file = std::fopen(probe.out.c_str(), "a")) {
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

void report(const Probe& probe, const char* step, const char* key, nlohmann::json value) {
  write_line(probe, nlohmann::json{{"step", step}, {key, std::move(value)}});
}

using Next = void (*)(Probe*, nlohmann::json value);

struct PageCall {
  Probe* probe;
  const char* step;
  Next next;
};

void page_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    report(*call->probe, call->step, "error", error->message);
    g_error_free(error);
  } else {
    gchar* json = value ? jsc_value_to_json(value, 0) : nullptr;
    nlohmann::json parsed = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
    g_free(json);
    report(*call->probe, call->step, "value", parsed);
    if (call->next) call->next(call->probe, std::move(parsed));
  }
  if (value) g_object_unref(value);
  delete call;
}

// Runs `body` (after the helpers) in the main window's page; its value goes to the line of
// `step` and then to `next`.
void run_in_page(Probe* probe, const char* step, const std::string& body, Next next) {
  const std::string script = std::string(kPageHelpers) + body;
  webkit_web_view_call_async_javascript_function(probe->view, script.c_str(), static_cast<gssize>(script.size()),
                                                 nullptr, nullptr, nullptr, nullptr, page_answered,
                                                 new PageCall{probe, step, next});
}

void quit_through_the_page(Probe* probe, nlohmann::json) {
  // The program ends while this runs: no answer is awaited.
  const std::string script = "window.__zr.invoke('quit_app'); return true;";
  webkit_web_view_call_async_javascript_function(probe->view, script.c_str(), static_cast<gssize>(script.size()),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void take_screenshot(Probe* probe) {
  GdkWindow* surface = gtk_widget_get_window(probe->window);
  nlohmann::json value;
  GdkPixbuf* pixels =
      surface ? gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface))
              : nullptr;
  GError* error = nullptr;
  if (!pixels) {
    report(*probe, "screenshot", "error", "a janela principal não tem imagem");
  } else if (!gdk_pixbuf_save(pixels, probe->shot.c_str(), "png", &error, nullptr)) {
    report(*probe, "screenshot", "error", error ? error->message : "falha ao gravar");
    if (error) g_error_free(error);
  } else {
    report(*probe, "screenshot", "value",
           {{"path", probe->shot}, {"width", gdk_pixbuf_get_width(pixels)}, {"height", gdk_pixbuf_get_height(pixels)}});
  }
  if (pixels) g_object_unref(pixels);
  quit_through_the_page(probe, {});
}

void after_navigation(Probe* probe, nlohmann::json) {
  g_timeout_add(
      kNavigationSettleMs,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        run_in_page(probe, "navigation", "return shows();", [](Probe* p, nlohmann::json) { take_screenshot(p); });
        return G_SOURCE_REMOVE;
      },
      probe);
}

void try_to_leave(Probe* probe, nlohmann::json) {
  const std::string target = nlohmann::json(probe->foreign).dump();
  const std::string body = "const opened = window.open(" + target + ");\n"
                           "setTimeout(() => { location.href = " + target + "; }, 0);\n"
                           "return { opened: opened !== null };";
  run_in_page(probe, "leave", body, after_navigation);
}

void wait_online(Probe* probe, nlohmann::json) {
  run_in_page(probe, "online",
              "const online = await until(() => text().includes('Online'), 90000);\n"
              "return { online, ...shows() };",
              try_to_leave);
}

// A long life: the window is kept for hold_ms without a word to its page (a script call would
// keep WebKit's script engine busy, and a long life is about what happens when it rests), then
// what it shows is reported and the program asked to quit.
void hold_then_quit(Probe* probe) {
  g_timeout_add(
      probe->hold_ms,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        const char* uri = webkit_web_view_get_uri(probe->view);
        report(*probe, "held", "value",
               {{"visible", static_cast<bool>(gtk_widget_get_visible(probe->window))},
                {"mapped", static_cast<bool>(gtk_widget_get_mapped(probe->window))},
                {"href", uri ? uri : ""}});
        quit_through_the_page(probe, {});
        return G_SOURCE_REMOVE;
      },
      probe);
}

// The page has finished its start once it shows a device ID: its commands were answered (the
// settings first, whose theme it applies) and it listens to the program's events.
void wait_ready(Probe* probe) {
  run_in_page(probe, "ready",
              "const shown = await until(() => /\\d{3} \\d{3} \\d{3}/.test(text()), 30000);\n"
              "return { shown, ...shows() };",
              wait_online);
}

// The main window once its page from our scheme has loaded.
gboolean find_main_window(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* role = gtk_window_get_role(window);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!role || std::string(role) != "main" || !child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    WebKitWebView* view = WEBKIT_WEB_VIEW(child);
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || std::string(uri).rfind("zr://", 0) != 0 || webkit_web_view_is_loading(view)) continue;
    probe->view = view;
    probe->window = GTK_WIDGET(window);
  }
  g_list_free(windows);
  if (!probe->view) return G_SOURCE_CONTINUE;
  if (probe->hold_ms) {
    hold_then_quit(probe);
  } else {
    wait_ready(probe);
  }
  return G_SOURCE_REMOVE;
}

// WebKit's helper processes inherit GTK_MODULES and may load this module too; it works only in
// the program itself.
bool in_the_program() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  const bool ours = exe && g_str_has_suffix(exe, "/zavel-remote");
  g_free(exe);
  return ours;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* out = std::getenv("ZR_PROBE_OUT");
  if (!out || !*out || !in_the_program()) return;
  static Probe probe;  // lives as long as the program
  probe.out = out;
  const char* shot = std::getenv("ZR_PROBE_SHOT");
  probe.shot = shot ? shot : "main-window.png";
  const char* foreign = std::getenv("ZR_PROBE_FOREIGN");
  probe.foreign = foreign ? foreign : "http://127.0.0.1:9/";
  if (const char* hold = std::getenv("ZR_PROBE_HOLD_MS")) probe.hold_ms = static_cast<guint>(std::strtoul(hold, nullptr, 10));
  g_timeout_add(kPollMs, find_main_window, &probe);
}
