// What a page cannot do: leave our origin, open windows; and what closing its window does to
// the page's connections.
#include <gtk/gtk.h>

#include "gtk_fixture.hpp"
#include "loopback_peer.hpp"

#include <nlohmann/json.hpp>

namespace zr::framework::gtk::test {
namespace {

std::size_t toplevel_count() {
  GList* all = gtk_window_list_toplevels();
  const std::size_t count = g_list_length(all);
  g_list_free(all);
  return count;
}

// Two round trips through the seam after a navigation request: the program has decided on the
// navigation (its request came first on the same channel), and a load it allowed would have
// begun, before the second answer arrives.
constexpr const char* kAfterTwoRoundTrips = R"(
  await window.__zr.invoke("echo", {});
  await window.__zr.invoke("echo", {});
  return [location.href, window.marker];)";

TEST_F(GtkBackendTest, ThePageCannotNavigateToAnotherOrigin) {
  std::optional<LoopbackPeer> web_server = LoopbackPeer::listen();
  ASSERT_TRUE(web_server);
  open_loaded(window_config("main"));
  const std::string loopback = "http://127.0.0.1:" + std::to_string(web_server->port()) + "/";
  for (const std::string& target :
       {loopback, std::string("https://example.com/"), std::string("zr://other/index.html"),
        std::string("zr://localhost:81/index.html"), std::string("file:///etc/hostname"),
        std::string("data:text/html,<p>fora</p>")}) {
    const PageResult result = run_js("main", "window.marker = 1; location.href = " +
                                                 nlohmann::json(target).dump() + ";" + kAfterTwoRoundTrips);
    ASSERT_TRUE(result.ok) << target << ": " << result.value;
    EXPECT_EQ(result.value, R"(["zr://localhost/index.html",1])") << target;
    EXPECT_EQ(webkit_web_view_get_uri(view("main")), std::string("zr://localhost/index.html")) << target;
  }
  // A load that had been allowed would have reached the loopback server by now.
  EXPECT_FALSE(pump_until([&] { return web_server->accept_pending(); }, std::chrono::milliseconds(500)));
  EXPECT_EQ(host_.loaded.size(), 1u);
}

// Without a content-security policy in the way: the navigation policy alone keeps frames home.
TEST_F(GtkBackendTest, AFrameCannotLoadAnotherOrigin) {
  stop_backend();
  context_.asset_headers.clear();
  start_backend(data_dir_ / "web");
  std::optional<LoopbackPeer> web_server = LoopbackPeer::listen();
  ASSERT_TRUE(web_server);
  open_loaded(window_config("main"));
  const std::string target = "http://127.0.0.1:" + std::to_string(web_server->port()) + "/framed";
  const PageResult framed = run_js("main", R"(
    window.marker = 1;
    const frame = document.createElement("iframe");
    frame.src = )" + nlohmann::json(target).dump() + R"(;
    document.body.appendChild(frame);)" + std::string(kAfterTwoRoundTrips));
  EXPECT_EQ(framed.value, R"(["zr://localhost/index.html",1])");
  EXPECT_FALSE(pump_until([&] { return web_server->accept_pending(); }, std::chrono::milliseconds(500)));
  // A frame of our own origin loads.
  const PageResult own = run_js("main", R"(
    const frame = document.createElement("iframe");
    await new Promise((done) => { frame.onload = done; frame.src = "/second.html"; document.body.appendChild(frame); });
    return frame.contentDocument.title;)");
  EXPECT_EQ(own.value, R"("Segunda")");
}

TEST_F(GtkBackendTest, LoadsAskedOutsideThePageAreRefusedToo) {
  // What dropping a file on the view asks for: a load of its file:// address.
  open_loaded(window_config("main"));
  for (const char* target : {"file:///etc/hostname", "https://example.com/"}) {
    ASSERT_TRUE(run_js("main", "window.marker = 1; return true;").ok);
    webkit_web_view_load_uri(view("main"), target);
    const PageResult result = run_js("main", kAfterTwoRoundTrips);
    ASSERT_TRUE(result.ok) << target << ": " << result.value;
    EXPECT_EQ(result.value, R"(["zr://localhost/index.html",1])") << target;
  }
  EXPECT_EQ(host_.loaded.size(), 1u);
}

TEST_F(GtkBackendTest, ThePageCannotOpenWindows) {
  open_loaded(window_config("main"));
  const std::size_t before = toplevel_count();
  const PageResult opened = run_js("main", R"(
    window.marker = [window.open("/second.html") === null, window.open("https://example.com/", "_blank") === null];
    const link = document.createElement("a");
    link.href = "/second.html";
    link.target = "_blank";
    document.body.appendChild(link);
    link.click();)" + std::string(kAfterTwoRoundTrips));
  EXPECT_EQ(opened.value, R"(["zr://localhost/index.html",[true,true]])");
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(toplevel_count(), before);
  EXPECT_EQ(backend_->labels(), std::vector<std::string>{"main"});
}

TEST_F(GtkBackendTest, ClosingAWindowClosesItsPagesWebSocket) {
  std::optional<LoopbackPeer> peer = LoopbackPeer::listen();
  ASSERT_TRUE(peer);
  open_loaded(window_config("session-4"));
  const std::string url = "ws://127.0.0.1:" + std::to_string(peer->port()) + "/";
  ASSERT_TRUE(run_js("session-4", "window.socket = new WebSocket(" + nlohmann::json(url).dump() +
                                      "); window.socket.onopen = () => { window.opened = true; }; return true;")
                  .ok);
  ASSERT_TRUE(pump_until([&] { return peer->answer_websocket_upgrade(); }));
  ASSERT_TRUE(pump_until([&] { return run_js("session-4", "return window.opened === true;").value == "true"; }));
  EXPECT_FALSE(peer->peer_closed());

  backend_->close_window("session-4");
  EXPECT_TRUE(pump_until([&] { return peer->peer_closed(); }));
}

}  // namespace
}  // namespace zr::framework::gtk::test
