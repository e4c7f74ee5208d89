#include "window_table.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zr::framework::headless {
namespace {

WindowConfig config(std::string label, std::string title = "T", bool visible = true) {
  WindowConfig c;
  c.label = std::move(label);
  c.title = std::move(title);
  c.visible = visible;
  return c;
}

TEST(WindowTable, LabelsAreUniqueAndNonEmpty) {
  WindowTable table;
  ASSERT_TRUE(table.add(config("main")));
  EXPECT_FALSE(table.add(config("main")));
  EXPECT_FALSE(table.add(config("")));
  ASSERT_TRUE(table.add(config("session-1", "S", false)));
  EXPECT_EQ(table.labels(), (std::vector<std::string>{"main", "session-1"}));
  EXPECT_TRUE(table.remove("main"));
  EXPECT_FALSE(table.remove("main"));
  EXPECT_TRUE(table.add(config("main")));  // free again once closed
}

TEST(WindowTable, OperationsChangeTheRecord) {
  WindowTable table;
  ASSERT_TRUE(table.add(config("main", "Zavel Remote")));
  ASSERT_TRUE(table.add(config("session-1", "Par")));

  table.set_title("main", "Outro");
  table.set_fullscreen("session-1", true);
  EXPECT_EQ(table.find("main")->info.title, "Outro");
  EXPECT_TRUE(table.find("session-1")->info.fullscreen);
  table.set_minimized("main", true);
  EXPECT_TRUE(table.find("main")->info.minimized);
  EXPECT_TRUE(table.find("main")->info.visible);  // a minimised window is still shown
  table.set_minimized("main", false);
  EXPECT_FALSE(table.find("main")->info.minimized);

  FocusChange first = table.focus("main");
  EXPECT_TRUE(first.focused);
  EXPECT_FALSE(first.unfocused);
  FocusChange second = table.focus("session-1");
  EXPECT_EQ(second.unfocused, "main");
  EXPECT_FALSE(table.find("main")->info.focused);
  EXPECT_FALSE(table.focus("session-1").focused);  // already had it: no change to report

  EXPECT_TRUE(table.set_visible("session-1", false));  // hiding drops the focus
  EXPECT_FALSE(table.find("session-1")->info.focused);
  EXPECT_FALSE(table.find("session-1")->info.visible);
  EXPECT_FALSE(table.set_visible("main", false));

  // Operations on a window that has gone do nothing.
  table.set_title("nope", "x");
  table.set_minimized("nope", true);
  EXPECT_FALSE(table.focus("nope").focused);
  EXPECT_FALSE(table.find("nope"));
}

TEST(WindowTable, ListJsonKeepsOrderAndEscapes) {
  WindowTable table;
  ASSERT_TRUE(table.add(config("main", "A \"quoted\" <title>")));
  ASSERT_TRUE(table.add(config("session-1", "\xff bad utf-8", false)));
  const std::string text = windows_json(table.list());
  EXPECT_EQ(text.substr(0, 100),
            std::string(R"([{"label":"main","title":"A \"quoted\" <title>","visible":true,"minimized":false,)"
                        R"("fullscreen":false,"focused":false},{"label":"session-1")")
                .substr(0, 100));
  const auto parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1]["visible"], false);
  EXPECT_EQ(windows_json({}), "[]");
}

}  // namespace
}  // namespace zr::framework::headless
