// The backend under the real application core: the core's routing, responder and events carry
// the page's calls through a real web view.
#include <glib.h>

#include <nlohmann/json.hpp>

#include "gtk_fixture.hpp"
#include "running_app.hpp"
#include "test_bundle.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/gtk/gtk_backend.hpp"

namespace zr::framework::gtk::test {
namespace {

using nlohmann::json;

// Differs from the 0 that "done" exits with, so the result of run() tells a timeout from a
// finished page.
constexpr int kTimedOut = 99;

TEST_F(GtkDisplayTest, TheApplicationCoreDrivesAPageThroughTheBackend) {
  ApplicationContext context = framework::testing::test_context();
  context.windows[0].page = "app.html";
  context.windows[0].title = "Zavel Remote";
  context.assets = page_bundle().bundle();
  context.asset_headers = page_headers();

  // Captured by reference in the handler and still empty after run() if the page never sent
  // "done".
  std::optional<json> reported;
  Builder builder;
  builder.invoke_handler([&](AppHandle app, CommandCall& call) {
    if (call.name == "ping") {
      // Sends the arguments back as JSON text, which is how the page gets its own
      // {"n":1,"t":"ação"} as the "ping" result.
      call.responder->resolve(call.args.dump());
    } else if (call.name == "emit_tick") {
      app.emit("tick", R"({"n":2})");
      call.responder->resolve("null");
    } else if (call.name == "done") {
      reported = call.args;
      call.responder->resolve("null");
      app.exit(0);
    } else {
      // Leaves the responder untouched: false means the command is not ours, and the page then
      // sees the "comando desconhecido" refusal reported under "refused".
      return false;
    }
    return true;
  });
  builder.setup([](AppHandle app) {
    // The bound of the whole test: the page reports long before.
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 30, [](gpointer data) -> gboolean {
      static_cast<AppHandle*>(data)->exit(kTimedOut);
      // Fires once. Removing the source runs the destroy notify, which deletes the heap copy of
      // the handle, whether or not the timer ever fired.
      return G_SOURCE_REMOVE;
    }, new AppHandle(app), [](gpointer data) { delete static_cast<AppHandle*>(data); });
    return Status{};
  });
  Result<App> app = builder.build(std::move(context), make_backend(data_dir_ / "web"), {});
  ASSERT_TRUE(app) << app.error().describe();
  EXPECT_EQ(app->run(), 0);
  ASSERT_TRUE(reported);
  EXPECT_EQ(*reported, json::parse(R"({"label":"main","ping":{"n":1,"t":"ação"},"tick":{"n":2},
                                      "title":"Zavel Remote","refused":"comando desconhecido: unknown_command"})"));
}

}  // namespace
}  // namespace zr::framework::gtk::test
