#include <gtk/gtk.h>

#include "gtk_fixture.hpp"

namespace zr::framework::gtk::test {
namespace {

TEST_F(GtkBackendTest, AWindowOpensWithItsPageFromOurScheme) {
  open_loaded(window_config("main"));
  EXPECT_EQ(webkit_web_view_get_uri(view("main")), std::string("zr://localhost/index.html"));
  const PageResult label = run_js("main", "return window.__zr.label;");
  EXPECT_TRUE(label.ok) << label.value;
  EXPECT_EQ(label.value, "\"main\"");
  EXPECT_EQ(run_js("main", "return document.getElementById('label').textContent;").value, "\"Janela \\\"main\\\"\"");
  EXPECT_EQ(run_js("main", "return window.inlineRan === undefined;").value, "true");
}

}  // namespace
}  // namespace zr::framework::gtk::test
