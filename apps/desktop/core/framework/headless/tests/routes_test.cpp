#include "routes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_content.hpp"

namespace zr::framework::headless {
namespace {

constexpr const char* kAuthority = "127.0.0.1:4000";
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kCookie = "zr_session_4000=fedcba9876543210fedcba9876543210";

class RoutesTest : public ::testing::Test {
 protected:
  RoutesTest() {
    WindowConfig main;
    main.label = "main";
    main.title = "Zavel Remote";
    EXPECT_TRUE(windows_->add(main));
  }

  HttpAnswer get(std::string target, std::string cookie = "", std::string method = "GET") {
    target_ = std::move(target);
    cookie_ = std::move(cookie);
    method_ = std::move(method);
    return routes_.answer({.method = method_, .target = target_, .host = kAuthority, .cookie = cookie_, .origin = ""});
  }
  static std::string header(const HttpAnswer& answer, std::string_view name) {
    for (const auto& [n, v] : answer.headers) {
      if (n == name) return v;
    }
    return {};
  }

  std::shared_ptr<WindowTable> windows_ = std::make_shared<WindowTable>();
  Routes routes_{RouteSecrets{kAuthority, "http://127.0.0.1:4000", kToken, "zr_session_4000",
                              "fedcba9876543210fedcba9876543210"},
                 windows_, std::make_shared<testing::FakeContent>()};
  std::string target_, cookie_, method_;
};

TEST_F(RoutesTest, NothingIsServedWithoutTheTokenOrTheCookie) {
  const std::string wrong = "0123456789abcdef0123456789abcdee";
  const char* targets[] = {"/windows", "/w/main", "/", "/index.html", "/assets/app.js", "/__zr/seam.js?label=main",
                           "/nope", "/__zr/ws?label=main"};
  for (const char* target : targets) {
    const std::string t(target);
    const std::string join = t.find('?') == std::string::npos ? "?" : "&";
    EXPECT_EQ(get(t).status, 401u) << t;
    EXPECT_EQ(get(t + join + "token=" + wrong).status, 401u) << t;
    EXPECT_EQ(get(t + join + "token=").status, 401u) << t;
    EXPECT_EQ(get(t, "zr_session_4000=" + wrong).status, 401u) << t;
    EXPECT_EQ(get(t, "zr_session_4001=fedcba9876543210fedcba9876543210").status, 401u) << t;  // another port's
    EXPECT_EQ(get(t, std::string("other=1; ") + kCookie).status == 401u, false) << t;
    EXPECT_NE(get(t + join + "token=" + kToken).status, 401u) << t;
    const auto parts = [&](const std::string& target, const std::string& cookie) {
      return HttpRequestParts{.method = "GET", .target = target, .host = kAuthority, .cookie = cookie, .origin = ""};
    };
    EXPECT_FALSE(routes_.authorised(parts(t + join + "token=" + wrong, ""))) << t;
    EXPECT_TRUE(routes_.authorised(parts(t + join + "token=" + kToken, ""))) << t;
    EXPECT_TRUE(routes_.authorised(parts(t, kCookie))) << t;
  }
  // A refusal gives nothing away and sets no cookie.
  const HttpAnswer refused = get("/w/main");
  EXPECT_EQ(refused.body, "não autorizado\n");
  EXPECT_EQ(header(refused, "Set-Cookie"), "");
}

TEST_F(RoutesTest, ForeignHostIsRefusedEvenWithTheToken) {
  const std::string target = std::string("/windows?token=") + kToken;
  for (const char* host : {"evil.example:4000", "localhost:4000", "127.0.0.1:4001", "127.0.0.1", ""}) {
    const HttpAnswer answer = routes_.answer({.method = "GET", .target = target, .host = host, .cookie = "", .origin = ""});
    EXPECT_EQ(answer.status, 400u) << host;
    EXPECT_FALSE(routes_.authorised({.method = "GET", .target = target, .host = host, .cookie = kCookie, .origin = ""}));
  }
}

TEST_F(RoutesTest, WindowPageCarriesTheSeamAndSetsTheSessionCookie) {
  const HttpAnswer page = get(std::string("/w/main?token=") + kToken);
  ASSERT_EQ(page.status, 200u);
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_EQ(page.body,
            "<!doctype html><html><head><script src=\"/__zr/seam.js?label=main\"></script><title>t</title></head>"
            "<body>x</body></html>");
  EXPECT_EQ(header(page, "Set-Cookie"), std::string(kCookie) + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(header(page, "Content-Security-Policy"), "script-src 'self'");

  EXPECT_EQ(get(std::string("/w/session-9?token=") + kToken).status, 404u);
  EXPECT_EQ(get(std::string("/w/ma%zzin?token=") + kToken).status, 400u);
}

TEST_F(RoutesTest, LabelIsEncodedIntoTheSeamAddress) {
  WindowConfig odd;
  odd.label = "session-\"><script>x";
  ASSERT_TRUE(windows_->add(odd));
  const HttpAnswer page = get("/w/session-%22%3E%3Cscript%3Ex", kCookie);
  ASSERT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("/__zr/seam.js?label=session-%22%3E%3Cscript%3Ex\""), std::string::npos) << page.body;
  EXPECT_EQ(get("/__zr/seam.js?label=session-%22%3E%3Cscript%3Ex", kCookie).body, "seam for " + odd.label);
}

TEST_F(RoutesTest, FilesSeamAndWindowList) {
  struct Case {
    const char* target;
    unsigned status;
    const char* content_type;
    const char* body;  // nullptr: not compared
  };
  const Case cases[] = {
      {"/assets/app.js", 200, "text/javascript", "console.log(1);"},
      {"/assets/app.js?v=2", 200, "text/javascript", "console.log(1);"},
      {"/", 200, "text/html", nullptr},
      {"/assets/none.js", 404, "text/plain; charset=utf-8", "não encontrado\n"},
      {"/broken.css", 500, "text/plain; charset=utf-8", nullptr},
      {"/__zr/seam.js?label=main", 200, "text/javascript; charset=utf-8", "seam for main"},
      {"/__zr/seam.js?label=session-1", 404, "text/plain; charset=utf-8", nullptr},
      {"/__zr/seam.js", 404, "text/plain; charset=utf-8", nullptr},
      {"/__zr/ws?label=main", 400, "text/plain; charset=utf-8", nullptr},
      {"/windows", 200, "application/json",
       R"([{"label":"main","title":"Zavel Remote","visible":true,"minimized":false,"fullscreen":false,"focused":false}])"},
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = get(c.target, kCookie);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(answer.content_type, c.content_type) << c.target;
    if (c.body) {
      EXPECT_EQ(answer.body, c.body) << c.target;
    }
    EXPECT_EQ(header(answer, "Content-Security-Policy"), "script-src 'self'") << c.target;
    EXPECT_EQ(header(answer, "Set-Cookie"), "") << c.target;
  }
  EXPECT_EQ(get("/windows", kCookie, "POST").status, 405u);
  EXPECT_EQ(get("/windows", "", "POST").status, 401u);
}

TEST_F(RoutesTest, SeamSocketNeedsTheCookieOurOriginAndAWindow) {
  struct Case {
    const char* target;
    const char* cookie;
    const char* origin;
    unsigned refusal;  // 0: accepted
  };
  const std::string token_target = std::string("/__zr/ws?label=main&token=") + kToken;
  const Case cases[] = {
      {"/__zr/ws?label=main", kCookie, "http://127.0.0.1:4000", 0},
      {"/__zr/ws?label=main", "", "http://127.0.0.1:4000", 401},
      {token_target.c_str(), "", "http://127.0.0.1:4000", 401},  // the token does not open a socket
      {"/__zr/ws?label=main", kCookie, "http://evil.example", 403},
      {"/__zr/ws?label=main", kCookie, "http://localhost:4000", 403},
      {"/__zr/ws?label=main", kCookie, "null", 403},
      {"/__zr/ws?label=main", kCookie, "", 403},
      {"/__zr/ws?label=session-1", kCookie, "http://127.0.0.1:4000", 404},
      {"/__zr/ws", kCookie, "http://127.0.0.1:4000", 404},
      {"/w/main", kCookie, "http://127.0.0.1:4000", 400},
  };
  for (const Case& c : cases) {
    auto label = routes_.accept_socket(
        {.method = "GET", .target = c.target, .host = kAuthority, .cookie = c.cookie, .origin = c.origin});
    if (c.refusal == 0) {
      ASSERT_TRUE(label) << c.target;
      EXPECT_EQ(*label, "main");
    } else {
      ASSERT_FALSE(label) << c.target << " " << c.origin;
      EXPECT_EQ(label.error().status, c.refusal) << c.target << " " << c.origin;
    }
  }
}

}  // namespace
}  // namespace zr::framework::headless
