#pragma once
// What the headless server answers, decided without any socket: the token or session-cookie check
// every request passes first, the window list, a window's page, the seam script, the page files,
// and whether a seam WebSocket may open.
#include <memory>
#include <string>
#include <string_view>

#include "page_content.hpp"
#include "window_table.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::headless {

// The parts of a request the routes look at.
struct HttpRequestParts {
  std::string_view method;
  std::string_view target;  // "/w/main?token=…"
  std::string_view host;    // the Host header
  std::string_view cookie;  // the Cookie header
  std::string_view origin;  // the Origin header
};

struct HttpAnswer {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  HeaderList headers;  // besides Content-Type and Content-Length
};

// The run's identity and secrets.
struct RouteSecrets {
  std::string authority;  // "127.0.0.1:PORT": the only Host we answer to
  std::string base;       // "http://127.0.0.1:PORT": the only Origin of a seam socket
  std::string token;
  std::string cookie_name;   // per port: cookies do not tell ports apart
  std::string cookie_value;
};

inline constexpr std::string_view kSocketPath = "/__zr/ws";
inline constexpr std::string_view kSeamScriptPath = "/__zr/seam.js";

class Routes {
 public:
  Routes(RouteSecrets secrets, std::shared_ptr<const WindowTable> windows,
         std::shared_ptr<const PageContent> content);

  HttpAnswer answer(const HttpRequestParts& request) const;
  // Whether the request names this server and carries the run's token or session cookie: it
  // comes from one of our pages (or from whoever was given headless-ui.json).
  bool authorised(const HttpRequestParts& request) const;
  // The answer to a request the HTTP reader refused: 400 (malformed), 413 (body too large) or
  // 431 (request line and headers too large).
  HttpAnswer unreadable(unsigned status) const;
  // For a WebSocket upgrade of kSocketPath: the label of the window whose page it carries, or
  // the answer that refuses it.
  Result<std::string, HttpAnswer> accept_socket(const HttpRequestParts& request) const;

  const RouteSecrets& secrets() const { return secrets_; }
  bool has_window(const std::string& label) const { return windows_->find(label).has_value(); }

 private:
  // Nothing when the request may go on; otherwise the refusal.
  std::optional<HttpAnswer> refuse_unauthorised(const HttpRequestParts& request, bool token_allowed) const;
  HttpAnswer window_page(const std::string& label) const;
  HttpAnswer seam_script(std::string_view target) const;
  HttpAnswer page_file(std::string_view path) const;
  HttpAnswer plain(unsigned status, std::string_view text) const;
  HttpAnswer with_extra_headers(HttpAnswer answer) const;

  RouteSecrets secrets_;
  std::shared_ptr<const WindowTable> windows_;
  std::shared_ptr<const PageContent> content_;
};

}  // namespace zr::framework::headless
