/*
 * Checks how an address under the zr scheme becomes a status, a content type, a body and headers,
 * with no web view involved. Each test passes a bundle, a header list and an address straight to
 * answer_asset_request and compares the answer. Found, missing and corrupt entries are covered,
 * and the error answers must carry the extra headers too.
 */
#include "asset_response.hpp"

#include <gtest/gtest.h>

#include "test_bundle.hpp"

namespace zr::framework::gtk {
namespace {

using test::TestBundle;
using test::TestFile;

TEST(AssetResponse, ServesBundleFilesByPathWithTheirTypeAndTheExtraHeaders) {
  TestBundle files({
      {"/index.html", "<!doctype html><p>olá</p>"},
      {"/assets/app.js", "console.log(1);"},
      {"/assets/app.css", "p{}"},
  });
  const HeaderList headers = {{"Content-Security-Policy", "default-src 'self'"}};
  struct Case {
    const char* uri;
    int status;
    const char* type;
    const char* body;
  };
  // The path alone picks the entry: "/assets/app.js?v=3#f" is looked up as "/assets/app.js", and
  // an empty path or "/" gives index.html. A subfolder has no index page, letter case counts, and
  // another host or an added port gives 404.
  const Case cases[] = {
      {"zr://localhost/index.html", 200, "text/html", "<!doctype html><p>olá</p>"},
      {"zr://localhost/", 200, "text/html", "<!doctype html><p>olá</p>"},
      {"zr://localhost", 200, "text/html", "<!doctype html><p>olá</p>"},
      {"zr://localhost/index.html?first=1", 200, "text/html", "<!doctype html><p>olá</p>"},
      {"zr://localhost/?x", 200, "text/html", "<!doctype html><p>olá</p>"},
      {"zr://localhost/assets/app.js?v=3#f", 200, "text/javascript", "console.log(1);"},
      {"zr://localhost/assets/app.css", 200, "text/css", "p{}"},
      {"zr://localhost/missing.html", 404, "text/plain; charset=utf-8", "não encontrado"},
      {"zr://localhost/assets/", 404, "text/plain; charset=utf-8", "não encontrado"},
      {"zr://localhost/ASSETS/app.js", 404, "text/plain; charset=utf-8", "não encontrado"},
      {"zr://other/index.html", 404, "text/plain; charset=utf-8", "não encontrado"},
      {"zr://localhost:1/index.html", 404, "text/plain; charset=utf-8", "não encontrado"},
  };
  for (const Case& c : cases) {
    const AssetResponse answer = answer_asset_request(files.bundle(), headers, c.uri);
    EXPECT_EQ(answer.status, c.status) << c.uri;
    EXPECT_EQ(answer.content_type, c.type) << c.uri;
    EXPECT_EQ(answer.body, c.body) << c.uri;
    // Compares the whole list, so Content-Type must come first and no other header may slip in.
    EXPECT_EQ(answer.headers, (HeaderList{{"Content-Type", c.type}, headers[0]})) << c.uri;
  }
}

TEST(AssetResponse, ACorruptEntryIsAServerErrorNotAPage) {
  TestBundle files(std::vector<TestFile>{{"/index.html", "<p>x</p>"}});
  // The entry exists but cannot be served, hence 500 and not the 404 of a missing path.
  files.add_corrupt("/broken.js");
  const HeaderList headers = {{"X-Test", "1"}};
  const AssetResponse answer = answer_asset_request(files.bundle(), headers, "zr://localhost/broken.js");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(answer.headers, (HeaderList{{"Content-Type", "text/plain; charset=utf-8"}, {"X-Test", "1"}}));
}

TEST(AssetResponse, AnEmptyBundleAnswersNotFound) {
  EXPECT_EQ(answer_asset_request(AssetBundle{}, {}, "zr://localhost/").status, 404);
}

}  // namespace
}  // namespace zr::framework::gtk
