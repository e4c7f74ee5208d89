// The shell's hooks in a running application over the recording window system: the main
// window's close, bringing it forward, the tray's menu and clicks, the core's window host and
// event sink, and command calls from a page.
#include <gtest/gtest.h>

#include "running_app.hpp"
#include "zr/shell/default_icon.hpp"
#include "zr/shell/framework_links.hpp"
#include "zr/shell/invoke_handler.hpp"
#include "zr/shell/main_window.hpp"
#include "zr/shell/tray.hpp"

namespace zr::shell {
namespace {

using framework::testing::RunningApp;
using framework::WindowEvent;
using nlohmann::json;

framework::Builder hooked_builder() {
  framework::Builder builder;
  builder.on_window_event(on_main_window_event);
  builder.invoke_handler(invoke_handler);
  return builder;
}

// The calls the window system got after `before`.
std::vector<std::string> calls_since(RunningApp& app, std::size_t before) {
  auto calls = app.record().calls_copy();
  return std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end());
}

TEST(MainWindow, ClosingItHidesItAndViewerWindowsCloseForGood) {
  RunningApp app(hooked_builder());
  ASSERT_TRUE(app.ready());
  struct Row {
    std::string label;
    WindowEvent::Kind kind;
    bool tray_shown;
    std::vector<std::string> calls;
  };
  const Row rows[] = {{"main", WindowEvent::Kind::CloseRequested, true, {"hide main"}},
                      // With no icon on screen a hidden window could not be found again.
                      {"main", WindowEvent::Kind::CloseRequested, false, {"minimize main"}},
                      {"session-0123", WindowEvent::Kind::CloseRequested, true, {}},
                      {"session-0123", WindowEvent::Kind::CloseRequested, false, {}},
                      {"Main", WindowEvent::Kind::CloseRequested, true, {}},
                      {"main", WindowEvent::Kind::Focused, true, {}}};
  for (const Row& row : rows) {
    {
      std::lock_guard lock(app.record().mutex);
      app.record().tray_shown = row.tray_shown;
    }
    const std::size_t before = app.record().calls_copy().size();
    WindowEvent event{row.label, row.kind};
    app.on_main([&] { app.record().host->on_window_event(event); });
    EXPECT_EQ(event.close_prevented, !row.calls.empty()) << row.label;
    app.on_main([] {});  // the window operation is queued behind the hook
    EXPECT_EQ(calls_since(app, before), row.calls) << row.label << (row.tray_shown ? " with" : " without") << " tray";
  }
}

TEST(MainWindow, ShownRestoredAndFocusedInThatOrder) {
  RunningApp app(hooked_builder());
  ASSERT_TRUE(app.ready());
  const std::size_t before = app.record().calls_copy().size();
  show_main_window(app.handle());
  app.on_main([] {});
  EXPECT_EQ(calls_since(app, before), (std::vector<std::string>{"show main", "unminimize main", "focus main"}));

  // The core asks for the same through its window host, from any thread.
  FrameworkWindows windows(app.handle());
  const std::size_t again = app.record().calls_copy().size();
  framework::testing::on_runtime(app.handle(), [&] { windows.present_main_window(); });
  app.on_main([] {});
  EXPECT_EQ(calls_since(app, again), (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
}

TEST(MainWindow, NoMainWindowNothingToShow) {
  auto context = framework::testing::test_context();
  context.windows.clear();
  RunningApp app(hooked_builder(), {}, context);
  ASSERT_TRUE(app.ready());
  const std::size_t before = app.record().calls_copy().size();
  show_main_window(app.handle());
  app.on_main([] {});
  EXPECT_TRUE(calls_since(app, before).empty());
}

TEST(Tray, MenuAndClicks) {
  auto context = framework::testing::test_context();
  context.default_icon = default_icon();
  RunningApp app(hooked_builder(), {}, context);
  ASSERT_TRUE(app.ready());
  const framework::TrayHandlers handlers = tray_handlers();
  using Icon = framework::TrayIconEvent;
  struct Row {
    std::function<void()> act;
    bool shows;
  };
  const Row rows[] = {
      {[&] { handlers.on_menu(app.handle(), "abrir"); }, true},
      {[&] { handlers.on_menu(app.handle(), "outro"); }, false},
      {[&] { handlers.on_icon(app.handle(), Icon{Icon::Kind::Click, Icon::Button::Left, Icon::State::Released}); }, true},
      {[&] { handlers.on_icon(app.handle(), Icon{Icon::Kind::Click, Icon::Button::Left, Icon::State::Pressed}); }, false},
      {[&] { handlers.on_icon(app.handle(), Icon{Icon::Kind::Click, Icon::Button::Right, Icon::State::Released}); }, false},
      {[&] { handlers.on_icon(app.handle(), Icon{Icon::Kind::DoubleClick, Icon::Button::Left, Icon::State::Released}); }, false},
      {[&] { handlers.on_icon(app.handle(), Icon{Icon::Kind::Enter, Icon::Button::Left, Icon::State::Released}); }, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::size_t before = app.record().calls_copy().size();
    app.on_main(rows[i].act);
    app.on_main([] {});
    EXPECT_EQ(calls_since(app, before).size(), rows[i].shows ? 3u : 0u) << "row " << i;
  }
  // The tray is built with the configuration's icon.
  app.on_main([&] { EXPECT_TRUE(build_tray(app.handle())); });
  EXPECT_EQ(app.record().calls_copy().back(), "tray zavel-remote");
  app.on_main([&] { handlers.on_menu(app.handle(), "sair"); });
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(Tray, WithoutAnIconTheTrayIsAnError) {
  auto context = framework::testing::test_context();
  context.default_icon.reset();
  RunningApp app(hooked_builder(), {}, context);
  ASSERT_TRUE(app.ready());
  app.on_main([&] {
    Status built = build_tray(app.handle());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "ícone padrão");
  });
}

TEST(CoreLinks, ViewerWindowsAndEvents) {
  RunningApp app(hooked_builder());
  ASSERT_TRUE(app.ready());
  FrameworkWindows windows(app.handle());
  session::ViewerWindowSpec spec;
  spec.label = "session-00ff";
  spec.title = "Casa — Zavel Remote";
  spec.url = "index.html";
  const framework::WindowConfig config = viewer_window_config(spec);
  EXPECT_EQ(config.inner, (framework::Size{1280, 800}));
  EXPECT_EQ(config.min_inner, (framework::Size{640, 400}));
  EXPECT_EQ(config.page, "index.html");
  Status opened;
  framework::testing::on_runtime(app.handle(), [&] { opened = windows.open_viewer_window(spec); });
  EXPECT_TRUE(opened);
  auto info = app.handle().window("session-00ff");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->info()->title, "Casa — Zavel Remote");
  Status again;
  framework::testing::on_runtime(app.handle(), [&] { again = windows.open_viewer_window(spec); });
  EXPECT_FALSE(again);  // the framework's error for a label in use

  // Events reach the pages that listen to them.
  EXPECT_NE(app.ask("main", R"({"id":1,"cmd":"event.listen","args":{"event":"session-state"}})"), "");
  FrameworkEvents events(app.handle());
  framework::testing::on_runtime(app.handle(), [&] { events.emit("session-state", R"({"state":"ended"})"); });
  app.on_main([] {});
  app.on_main([] {});
  const auto posted = app.record().posted_to("main");
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(json::parse(posted.back()), json::parse(R"({"event":"session-state","payload":{"state":"ended"}})"));
}

TEST(CoreLinks, TheyDoNotKeepTheApplicationAlive) {
  std::unique_ptr<FrameworkWindows> windows;
  std::unique_ptr<FrameworkEvents> events;
  {
    RunningApp app(hooked_builder());
    ASSERT_TRUE(app.ready());
    windows = std::make_unique<FrameworkWindows>(app.handle());
    events = std::make_unique<FrameworkEvents>(app.handle());
  }
  Status opened = windows->open_viewer_window(session::ViewerWindowSpec{"session-1", "t", "index.html"});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "o aplicativo está encerrando");
  events->emit("server-status", "null");  // nothing to deliver to, no fault
  windows->present_main_window();
}

TEST(Commands, FromAPageBeforeTheStateIsRegistered) {
  RunningApp app(hooked_builder());
  ASSERT_TRUE(app.ready());
  struct Row {
    const char* message;
    json reply;
  };
  const Row rows[] = {
      {R"({"id":1,"cmd":"app_version","args":{}})", json{{"id", 1}, {"ok", true}, {"value", "0.2.2"}}},
      {R"({"id":2,"cmd":"Get_settings","args":{}})",
       json{{"id", 2}, {"ok", false}, {"error", "comando desconhecido: Get_settings"}}},
      {R"({"id":4,"cmd":"set_autostart","args":{"enabled":"sim"}})",
       json{{"id", 4},
            {"ok", false},
            {"error", R"(comando set_autostart: argumento "enabled" inválido: invalid type: string "sim", expected a boolean)"}}},
  };
  for (const Row& row : rows) {
    const std::string reply = app.ask("main", row.message);
    ASSERT_FALSE(reply.empty()) << row.message;
    EXPECT_EQ(json::parse(reply), row.reply) << reply;
  }
  // A command that needs the state (the updater's too) gets the framework's text for a state
  // not registered.
  for (const char* message : {R"({"id":5,"cmd":"get_settings","args":{}})", R"({"id":6,"cmd":"check_update","args":{}})"}) {
    const json reply = json::parse(app.ask("main", message));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("estado não registrado")) << reply;
  }
}

}  // namespace
}  // namespace zr::shell
