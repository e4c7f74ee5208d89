// Windows by label: what they are made with, what they report, how they close.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "gobject_ref.hpp"
#include "gtk_fixture.hpp"

namespace zr::framework::gtk::test {
namespace {

// The preferred size lies above the minimum in both directions, so a test can shrink the window
// towards the limit and see it stop there.
WindowConfig main_window() {
  WindowConfig config;
  config.label = "main";
  config.title = "Zavel Remote";
  config.inner = Size{1120, 720};
  config.min_inner = Size{880, 560};
  config.center = true;
  return config;
}

// Measures the web view and not the window around it, because `inner` and `min_inner` are about
// the page area.
Size view_size(WebKitWebView* view) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  return Size{static_cast<std::uint32_t>(allocation.width), static_cast<std::uint32_t>(allocation.height)};
}

// The whole screen as the X server holds it.
std::filesystem::path save_screenshot(const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  // The call returns a new reference, or null on failure; adopt takes that reference over so that
  // it is released on return.
  GRef<GdkPixbuf> shot =
      adopt(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
  std::filesystem::create_directories(ZR_TEST_ARTEFACT_DIR);
  const std::filesystem::path path = std::filesystem::path(ZR_TEST_ARTEFACT_DIR) / name;
  GError* error = nullptr;
  // With no picture the save is skipped and `error` stays null, which is why the message below has
  // a "no pixels" branch. A failed save sets `error`, and GErrorPtr then frees it.
  if (!shot || !gdk_pixbuf_save(shot.get(), path.c_str(), "png", &error, nullptr)) {
    GErrorPtr owned(error);
    ADD_FAILURE() << "screenshot failed: " << (owned ? owned->message : "no pixels");
  }
  // A failed screenshot marks the test as failed but does not stop it; the path is returned either
  // way.
  return path;
}

TEST_F(GtkBackendTest, AWindowOpensWithItsPageFromOurScheme) {
  open_loaded(window_config("main"));
  EXPECT_EQ(webkit_web_view_get_uri(view("main")), std::string("zr://localhost/index.html"));
  EXPECT_EQ(run_js("main", "return window.__zr.label;").value, "\"main\"");
  // The module script and the style sheet came through the scheme (CORS, MIME types).
  EXPECT_EQ(run_js("main", "return document.getElementById('label').textContent;").value, R"("Janela \"main\"")");
  EXPECT_EQ(run_js("main", "return getComputedStyle(document.body).backgroundColor;").value, R"js("rgb(20, 32, 46)")js");
}

TEST_F(GtkBackendTest, EveryAssetAnswerCarriesTheContextsHeaders) {
  open_loaded(window_config("main"));
  // The fetches are same-origin, so the policy's connect-src 'self' lets them through. The 404
  // answer must carry the same headers as the found files.
  const PageResult answers = run_js("main", R"(
    const out = [];
    for (const path of ["/assets/test.css", "/", "/index.html?x=1", "/nowhere.js"]) {
      const r = await fetch(path);
      out.push([path, r.status, r.headers.get("Content-Type"), r.headers.get("X-Content-Type-Options"),
                r.headers.get("Content-Security-Policy")]);
    }
    return out;)");
  ASSERT_TRUE(answers.ok) << answers.value;
  // Includes the JSON quotes, since it is spliced into the expected JSON text below.
  const std::string csp = "\"default-src 'self'; connect-src 'self' ws://127.0.0.1:*\"";
  EXPECT_EQ(answers.value, "[[\"/assets/test.css\",200,\"text/css\",\"nosniff\"," + csp +
                               "],[\"/\",200,\"text/html\",\"nosniff\"," + csp +
                               "],[\"/index.html?x=1\",200,\"text/html\",\"nosniff\"," + csp +
                               "],[\"/nowhere.js\",404,\"text/plain; charset=utf-8\",\"nosniff\"," + csp + "]]");
  // The policy is in force: the page's inline script did not run.
  EXPECT_EQ(run_js("main", "return window.inlineRan === undefined;").value, "true");
}

TEST_F(GtkBackendTest, TheMainWindowIsCentredAtItsSizeAndKeepsItsMinimum) {
  open_loaded(main_window());
  GtkWindow* window = gtk_window("main");
  ASSERT_NE(window, nullptr);
  // The allocation only settles while the main loop runs, so the size is waited for rather than
  // read once.
  ASSERT_TRUE(pump_until([&] { return view_size(view("main")) == Size{1120, 720}; }))
      << view_size(view("main")).width << "x" << view_size(view("main")).height;
  EXPECT_STREQ(gtk_window_get_title(window), "Zavel Remote");
  EXPECT_TRUE(gtk_window_get_resizable(window));
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  // Centred means half of the space left over: a screen 1920 wide would give x = (1920 - 1120) / 2
  // = 400. This holds exactly because no window manager on the test display adds a frame.
  EXPECT_EQ(x, static_cast<int>(kScreenWidth - 1120) / 2);
  EXPECT_EQ(y, static_cast<int>(kScreenHeight - 720) / 2);
  pump_for(std::chrono::milliseconds(300));  // let the page paint before the picture is taken
  const std::filesystem::path shot = save_screenshot("main-window.png");
  std::printf("screenshot: %s\n", shot.c_str());

  // Asks for less than the 880x560 minimum in both directions; the window must stop at the limit.
  gtk_window_resize(window, 400, 300);
  pump_for(std::chrono::milliseconds(200));
  const Size shrunk = view_size(view("main"));
  EXPECT_GE(shrunk.width, 880u);
  EXPECT_GE(shrunk.height, 560u);
  // A size above the minimum must still be taken, which shows that the window was held by its
  // limit and not simply stuck.
  gtk_window_resize(window, 1200, 780);
  EXPECT_TRUE(pump_until([&] { return view_size(view("main")) == Size{1200, 780}; }));
}

TEST_F(GtkBackendTest, WindowOperationsShowInTheWindowsInfo) {
  open_loaded(window_config("main"));
  Result<WindowInfo> info = backend_->info("main");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->label, "main");
  EXPECT_EQ(info->title, "Janela main");
  EXPECT_TRUE(info->visible);
  EXPECT_FALSE(info->minimized);
  EXPECT_FALSE(info->fullscreen);

  backend_->set_title("main", "Título novo — ação");
  // Read with no main loop turn in between: the title, and visibility below, must show in the info
  // as soon as the call returns.
  EXPECT_EQ(backend_->info("main")->title, "Título novo — ação");
  backend_->hide("main");
  EXPECT_FALSE(backend_->info("main")->visible);
  backend_->show("main");
  EXPECT_TRUE(backend_->info("main")->visible);
  backend_->unminimize("main");
  backend_->focus("main");
  // Focus is granted by the display server, so unlike the title it arrives later, through the main
  // loop.
  EXPECT_TRUE(pump_until([&] { return backend_->info("main")->focused; }));
  // Counts from the opening of the window, so showing, hiding and focusing it must together give a
  // single report.
  EXPECT_EQ(host_.count(WindowEvent::Kind::Focused, "main"), 1u);
}

// Without a window manager on the test display the state of a shown window never changes; a
// hidden window takes the requested state at once, which shows the requests arrive.
TEST_F(GtkBackendTest, FullScreenAndMinimizedStatesAreReadFromTheWindow) {
  WindowConfig config = window_config("session-3");
  config.visible = false;
  ASSERT_TRUE(backend_->create_window(config));
  EXPECT_FALSE(backend_->info("session-3")->visible);
  backend_->set_fullscreen("session-3", true);
  EXPECT_TRUE(pump_until([&] { return backend_->info("session-3")->fullscreen; }));
  backend_->set_fullscreen("session-3", false);
  EXPECT_TRUE(pump_until([&] { return !backend_->info("session-3")->fullscreen; }));

  // Goes through GTK directly, so that reading the state is checked apart from the backend's own
  // minimize, which is tried last.
  gtk_window_iconify(gtk_window("session-3"));
  EXPECT_TRUE(pump_until([&] { return backend_->info("session-3")->minimized; }));
  backend_->unminimize("session-3");
  EXPECT_TRUE(pump_until([&] { return !backend_->info("session-3")->minimized; }));
  backend_->minimize("session-3");
  EXPECT_TRUE(pump_until([&] { return backend_->info("session-3")->minimized; }));
}

TEST_F(GtkBackendTest, TheDefaultIconComesFromTheContextsPixels) {
  stop_backend();
  // Two pixels of four bytes each: 2 * 1 * 4 = 8 bytes, the length a valid icon of this size must
  // have.
  Icon icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  context_.default_icon = icon;
  start_backend(data_dir_ / "web");
  // The default icon list belongs to GTK and is shared by the whole process, so it outlives a
  // stopped backend. The caller frees the list itself but not the pixbufs in it.
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_EQ(g_list_length(icons), 1u);
  auto* pixbuf = GDK_PIXBUF(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 2);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 1);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // With a single row, the 8 bytes are contiguous and row padding cannot get in the way.
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 8), icon.rgba);
  g_list_free(icons);

  // Pixels that do not fit the size: the windows go without that icon, the start goes on.
  stop_backend();
  // A 16x16 icon needs 16 * 16 * 4 = 1024 bytes and only 10 are given.
  context_.default_icon = Icon{16, 16, std::vector<std::uint8_t>(10)};
  start_backend(data_dir_ / "web");
  icons = gtk_window_get_default_icon_list();
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 2);  // the earlier one stays
  g_list_free(icons);
}

TEST_F(GtkBackendTest, LabelsAreUniqueAndUnknownLabelsAreHarmless) {
  ASSERT_TRUE(backend_->create_window(window_config("main")));
  ASSERT_TRUE(backend_->create_window(window_config("session-1")));
  const Status again = backend_->create_window(window_config("main"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "já existe uma janela com o rótulo \"main\"");
  // An empty label is refused as well, and neither refusal may change the list checked next.
  EXPECT_FALSE(backend_->create_window(window_config("")));
  EXPECT_EQ(backend_->labels(), (std::vector<std::string>{"main", "session-1"}));

  const Result<WindowInfo> missing = backend_->info("session-2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "janela não encontrada: session-2");
  // These calls have no result to check, so the test is that they return normally and leave both
  // real windows in place.
  for (const auto& operation : std::vector<std::function<void()>>{
           [&] { backend_->show("x"); }, [&] { backend_->hide("x"); }, [&] { backend_->unminimize("x"); },
           [&] { backend_->focus("x"); }, [&] { backend_->set_title("x", "t"); },
           [&] { backend_->set_fullscreen("x", true); }, [&] { backend_->close_window("x"); },
           [&] { backend_->post_to_page("x", "{}"); }}) {
    operation();
  }
  EXPECT_EQ(backend_->labels().size(), 2u);
}

TEST_F(GtkBackendTest, ACloseRequestClosesUnlessTheHookPreventsIt) {
  // `prevent` is what the host answers to the close request; `stays` is whether the window must
  // still exist afterwards.
  struct Case {
    bool prevent;
    bool stays;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    // Starts the counts afresh for each case.
    host_.events.clear();
    host_.prevent_close = c.prevent;
    // The labels must differ, because the window of the first case stays open and keeps "main"
    // taken.
    const std::string label = c.prevent ? "main" : "session-2";
    open_loaded(window_config(label));
    // What the title bar's close button does.
    gtk_window_close(gtk_window(label));
    // gtk_window_close only queues the request, so the hook is reached from the main loop and not
    // inside the call.
    ASSERT_TRUE(pump_until([&] { return host_.count(WindowEvent::Kind::CloseRequested, label) == 1; }));
    // Leaves time for the destruction to follow, or to show that none does.
    pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gtk_window(label) != nullptr, c.stays) << label;
    EXPECT_EQ(backend_->info(label).ok(), c.stays) << label;
    EXPECT_EQ(host_.count(WindowEvent::Kind::Destroyed, label), c.stays ? 0u : 1u) << label;
  }
  EXPECT_EQ(backend_->labels(), std::vector<std::string>{"main"});
}

TEST_F(GtkBackendTest, TheHookMayCloseTheWindowItIsAskedAbout) {
  open_loaded(window_config("session-6"));
  host_.on_event = [&](const WindowEvent& event) {
    // Destroys the window from within its own close request. Whatever handles the request
    // afterwards must cope with a window that is already gone.
    if (event.kind == WindowEvent::Kind::CloseRequested) backend_->close_window(event.label);
  };
  gtk_window_close(gtk_window("session-6"));
  ASSERT_TRUE(pump_until([&] { return host_.count(WindowEvent::Kind::Destroyed, "session-6") == 1; }));
  pump_for(std::chrono::milliseconds(100));
  // Counted again after more main loop turns, so a second destruction or a late duplicate report
  // would show.
  EXPECT_EQ(host_.count(WindowEvent::Kind::Destroyed, "session-6"), 1u);
  EXPECT_TRUE(backend_->labels().empty());
}

TEST_F(GtkBackendTest, ClosingAWindowDestroysItAndReportsItOnce) {
  open_loaded(window_config("main"));
  open_loaded(window_config("session-9"));
  // Stays unset until a Destroyed event arrives, which tells a missing report from one that saw an
  // empty list.
  std::optional<std::vector<std::string>> labels_seen;
  host_.on_event = [&](const WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::Destroyed) labels_seen = backend_->labels();
  };
  host_.prevent_close = true;  // a close by the program is not a request
  // Nothing is pumped between this call and the checks below: the window is off the list,
  // destroyed and reported before close_window returns.
  backend_->close_window("session-9");
  // The host hears of it with the window already off the list.
  EXPECT_EQ(labels_seen, std::vector<std::string>{"main"});
  EXPECT_EQ(backend_->labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(gtk_window("session-9"), nullptr);
  EXPECT_EQ(host_.count(WindowEvent::Kind::Destroyed, "session-9"), 1u);
  EXPECT_EQ(host_.count(WindowEvent::Kind::CloseRequested, "session-9"), 0u);
  // The label is unknown by now, so closing it again must not produce a second report.
  backend_->close_window("session-9");
  EXPECT_EQ(host_.count(WindowEvent::Kind::Destroyed, "session-9"), 1u);
  // The label is free again.
  EXPECT_TRUE(backend_->create_window(window_config("session-9")));
}

}  // namespace
}  // namespace zr::framework::gtk::test
