#include "tray_actions.hpp"

#include <gtest/gtest.h>

namespace zr::framework::tray {
namespace {

struct Seen {
  std::vector<std::string> menu;
  int icons = 0;
};

TrayHandlers recording(Seen& seen) {
  return TrayHandlers{[&](AppHandle, const std::string& id) { seen.menu.push_back(id); },
                      [&](AppHandle, const TrayIconEvent&) { ++seen.icons; }};
}

TEST(TrayActions, ReachTheHandlersWhileTheApplicationLives) {
  Seen seen;
  auto core = std::shared_ptr<AppCore>(nullptr, [](AppCore*) {});
  TrayActions actions(recording(seen), AppHandle(core));
  actions.menu("abrir");
  actions.icon(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Released);
  EXPECT_EQ(seen.menu, std::vector<std::string>{"abrir"});
  EXPECT_EQ(seen.icons, 1);
}

// The tray may outlive the application during teardown; late clicks are dropped.
TEST(TrayActions, DropEventsOnceTheApplicationHasGone) {
  Seen seen;
  auto core = std::shared_ptr<AppCore>(nullptr, [](AppCore*) {});
  TrayActions actions(recording(seen), AppHandle(core));
  core.reset();
  actions.menu("sair");
  actions.icon(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Released);
  EXPECT_TRUE(seen.menu.empty());
  EXPECT_EQ(seen.icons, 0);
}

TEST(TrayActions, MissingHandlersAreNotCalled) {
  auto core = std::shared_ptr<AppCore>(nullptr, [](AppCore*) {});
  TrayActions actions(TrayHandlers{}, AppHandle(core));
  actions.menu("abrir");
  actions.icon(TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Released);
}

}  // namespace
}  // namespace zr::framework::tray
