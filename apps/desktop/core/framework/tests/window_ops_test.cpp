/*
 * Drives the windows of a running application in two ways, through AppHandle and WindowRef and
 * through the JSON commands a page sends, and compares the results with the replies and with the
 * calls the backend recorded. The operations are queued for the main thread, so the tests use
 * calls that wait, such as info(), before they look at the record. The last test covers handles
 * that outlive the run.
 */
#include <gtest/gtest.h>

#include "running_app.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;

TEST(WindowOps, FromARuntimeThreadTheyRunOnTheMainThreadInOrder) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  testing::on_runtime(app.handle(), [&] {
    std::optional<WindowRef> main = app.handle().window("main");
    ASSERT_TRUE(main);
    main->set_title("Zavel Remote — 1");
    main->hide();
    main->show();
    main->unminimize();
    main->set_focus();
    main->set_fullscreen(true);
    Result<WindowInfo> info = main->info();  // waits, so the queued operations ran before it
    ASSERT_TRUE(info);
    EXPECT_EQ(info.value(), (WindowInfo{"main", "Zavel Remote — 1", true, false, true, true}));

    WindowConfig viewer;
    viewer.label = "session-77";
    viewer.title = "Sessão";
    ASSERT_TRUE(app.handle().open_window(viewer));
    // The label is the window's identity: a second window with the same one is refused, and the
    // list below still shows session-77 once.
    Status again = app.handle().open_window(viewer);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "já existe uma janela com o rótulo session-77");
    EXPECT_EQ(app.handle().window_labels(), (std::vector<std::string>{"main", "session-77"}));
    EXPECT_FALSE(app.handle().window("nope"));
    // A configuration whose label was never set is refused as well.
    WindowConfig unnamed;
    EXPECT_FALSE(app.handle().open_window(unnamed));
  });
  const auto calls = app.record().calls_copy();
  const std::vector<std::string> expected = {"title main Zavel Remote — 1", "hide main", "show main", "unminimize main",
                                             "focus main", "fullscreen main on", "info main", "create session-77"};
  // The first two recorded calls precede the operations of this test and are skipped. The next
  // eight must match in exact order; whatever follows them is not compared.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 2 + expected.size()), expected);
  EXPECT_EQ(app.record().off_main_thread_calls, 0);
}

TEST(WindowOps, AWindowThatHasGoneDoesNothingOrSaysSo) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  std::optional<WindowRef> main = app.handle().window("main");
  ASSERT_TRUE(main);
  main->close();
  main->show();  // nothing: the window has gone
  // show() has no result and is simply dropped, but info() must answer, so it returns an error
  // naming the label. The count below confirms that the dropped call did not reach the backend.
  Result<WindowInfo> info = main->info();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message, "janela não encontrada: main");
  const auto calls = app.record().calls_copy();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "show main"), 0);
}

TEST(WindowOps, ThePageClosesThroughTheCloseHook) {
  // As the shell does: the main window only hides, viewers close.
  Builder builder;
  // The hook decides per label: for main it cancels the close and hides the window instead, while
  // session-1 passes through untouched and so really closes.
  builder.on_window_event([](AppHandle app, WindowEvent& event) {
    if (event.label == "main" && event.kind == WindowEvent::Kind::CloseRequested) {
      event.prevent_close();
      app.window("main")->hide();
    }
  });
  RunningApp app(std::move(builder));
  ASSERT_TRUE(app.ready());
  WindowConfig viewer;
  viewer.label = "session-1";
  ASSERT_TRUE(app.handle().open_window(viewer));

  // Both pages get the same successful answer, although main stays open: the reply does not tell
  // whether the hook let the window close.
  EXPECT_EQ(app.ask("main", R"({"id":1,"cmd":"window.close"})"), R"({"id":1,"ok":true,"value":null})");
  EXPECT_EQ(app.ask("session-1", R"({"id":2,"cmd":"window.close"})"), R"({"id":2,"ok":true,"value":null})");
  // An empty task, so that the main thread gets through the work the close commands left there
  // before the labels are read.
  app.on_main([] {});
  EXPECT_EQ(app.handle().window_labels(), std::vector<std::string>{"main"});
  EXPECT_FALSE(app.handle().window("main")->info().value().visible);
}

TEST(WindowOps, ThePageReadsAndSetsItsOwnWindow) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  // The steps share one window and depend on their order: fullscreen is false at id 1, set at id 2
  // and read as true at id 3, and the title set at id 4 comes back at id 5 with its quotes intact.
  const std::pair<std::string, std::string> steps[] = {
      {R"({"id":1,"cmd":"window.is_fullscreen"})", R"({"id":1,"ok":true,"value":false})"},
      {R"({"id":2,"cmd":"window.set_fullscreen","args":{"value":true}})", R"({"id":2,"ok":true,"value":null})"},
      {R"({"id":3,"cmd":"window.is_fullscreen"})", R"({"id":3,"ok":true,"value":true})"},
      {R"({"id":4,"cmd":"window.set_title","args":{"title":"Sessão \"x\""}})", R"({"id":4,"ok":true,"value":null})"},
      {R"({"id":5,"cmd":"window.title"})", R"({"id":5,"ok":true,"value":"Sessão \"x\""})"},
      {R"({"id":6,"cmd":"window.is_visible"})", R"({"id":6,"ok":true,"value":true})"},
      {R"({"id":7,"cmd":"window.is_minimized"})", R"({"id":7,"ok":true,"value":false})"},
      {R"({"id":8,"cmd":"window.set_focus"})", R"({"id":8,"ok":true,"value":null})"},
      {R"({"id":9,"cmd":"window.is_focused"})", R"({"id":9,"ok":true,"value":true})"},
      {R"({"id":10,"cmd":"window.list"})", R"({"id":10,"ok":true,"value":["main"]})"},
  };
  for (const auto& [message, reply] : steps) EXPECT_EQ(app.ask("main", message), reply) << message;
}

TEST(WindowOps, ThePageEndsTheProcessAfterItsAnswer) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  // Sent without waiting for the answer, since the command also ends the run. The answer is looked
  // up afterwards with a zero timeout, so it must have arrived by the time the run is over.
  auto replies = app.send("main", R"({"id":1,"cmd":"process.exit","args":{"code":5}})");
  EXPECT_EQ(app.wait_exit(), 5);
  EXPECT_EQ(replies->first(std::chrono::milliseconds(0)).value_or(""), R"({"id":1,"ok":true,"value":null})");
}

TEST(WindowOps, AfterTheEndCallsFailInsteadOfWaiting) {
  // Declared before the application, so the handle and the vector the exit hook writes to by
  // reference both outlive it.
  std::optional<AppHandle> kept;
  std::vector<std::string> during_exit_hook;
  Builder builder;
  builder.on_exit([&](AppHandle app) {
    // The loop has ended, the backend has not: window operations still work here.
    app.window("main")->hide();
    during_exit_hook = app.window_labels();
  });
  RunningApp app(std::move(builder));
  ASSERT_TRUE(app.ready());
  kept = app.handle();
  app.handle().exit(0);
  ASSERT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(during_exit_hook, std::vector<std::string>{"main"});
  const auto calls = app.record().calls_copy();
  ASSERT_GE(calls.size(), 2u);
  // The hide from the exit hook is the last call but one: exactly one more backend call is
  // recorded after it.
  EXPECT_EQ(calls[calls.size() - 2], "hide main");

  // With no loop left to serve them, lookups come back empty, opening a window gives an error, and
  // calls without a result are dropped.
  EXPECT_FALSE(kept->window("main"));
  EXPECT_TRUE(kept->window_labels().empty());
  WindowConfig viewer;
  viewer.label = "session-1";
  Status opened = kept->open_window(viewer);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "o aplicativo está encerrando");
  // Built by hand from the kept core, because window("main") no longer returns a reference.
  WindowRef(kept->core(), "main").set_title("x");  // dropped
  kept->emit("x", "1");
  kept->post_to_main([] { FAIL() << "ran after the end"; });
}

}  // namespace
}  // namespace zr::framework
