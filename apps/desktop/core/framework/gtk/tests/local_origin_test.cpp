/*
 * Checks how page addresses are built, how they are recognised as ours, and which ones a window
 * may navigate to. One table drives both local_path and is_local_uri, so the two must agree on
 * every address listed there.
 */
#include "local_origin.hpp"

#include <gtest/gtest.h>

namespace zr::framework::gtk {
namespace {

// A missing leading slash is added and an existing one is not doubled; an empty page name gives
// the root.
TEST(LocalOrigin, PageUriJoinsOurOriginAndThePage) {
  EXPECT_EQ(page_uri("index.html"), "zr://localhost/index.html");
  EXPECT_EQ(page_uri("/viewer.html"), "zr://localhost/viewer.html");
  EXPECT_EQ(page_uri(""), "zr://localhost/");
}

TEST(LocalOrigin, OnlyOurSchemeAndExactHostAreOurs) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"zr://localhost/index.html", "/index.html"},
      {"zr://localhost/assets/app.js?v=2", "/assets/app.js?v=2"},
      {"zr://localhost", "/"},
      {"zr://localhost/", "/"},
      {"zr://localhost?x=1", "/?x=1"},
      {"ZR://localhost/index.html", "/index.html"},  // schemes are case-insensitive
      {"zr://LOCALHOST/index.html", std::nullopt},   // a custom scheme's host is kept as written
      {"zr://localhost:8080/index.html", std::nullopt},
      {"zr://localhost.evil.example/index.html", std::nullopt},
      {"zr://user@localhost/index.html", std::nullopt},
      {"zr://other/index.html", std::nullopt},
      {"zr:/localhost/index.html", std::nullopt},
      {"zrx://localhost/index.html", std::nullopt},
      {"http://localhost/index.html", std::nullopt},
      {"https://example.com/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_path(c.uri), c.path) << c.uri;
    EXPECT_EQ(is_local_uri(c.uri), c.path.has_value()) << c.uri;
  }
}

// A fragment does not matter, and about:blank passes while about:srcdoc does not. The blob address
// is refused although it contains our origin, and so is an empty address.
TEST(LocalOrigin, NavigationStaysOnOurPagesOrTheEmptyDocument) {
  EXPECT_TRUE(navigation_allowed("zr://localhost/index.html"));
  EXPECT_TRUE(navigation_allowed("zr://localhost/second.html#top"));
  EXPECT_TRUE(navigation_allowed("about:blank"));
  for (const char* refused : {"about:srcdoc", "https://example.com/", "http://127.0.0.1:8080/", "file:///tmp/a.txt",
                              "data:text/html,x", "javascript:alert(1)", "zr://other/", "blob:zr://localhost/1", ""}) {
    EXPECT_FALSE(navigation_allowed(refused)) << refused;
  }
}

}  // namespace
}  // namespace zr::framework::gtk
