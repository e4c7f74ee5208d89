#pragma once
// Fixed page files for the server's tests: a document, a script, a file that fails to read, and
// a seam script that only names its window.
#include <map>

#include "page_content.hpp"

namespace zr::framework::headless::testing {

class FakeContent final : public PageContent {
 public:
  FakeContent() {
    files_["/index.html"] = {"<!doctype html><html><head><title>t</title></head><body>x</body></html>", "text/html"};
    files_["/assets/app.js"] = {"console.log(1);", "text/javascript"};
    headers_ = {{"Content-Security-Policy", "script-src 'self'"}};
  }
  Result<std::optional<PageFile>> file(std::string_view request_path) const override {
    std::string key(request_path);
    if (key == "/" || key == "index.html") key = "/index.html";
    if (key == "/broken.css") return fail("tabela corrompida");
    auto it = files_.find(key);
    if (it == files_.end()) return std::optional<PageFile>{};
    return std::optional<PageFile>{it->second};
  }
  std::string seam_script(const std::string& label) const override { return "seam for " + label; }
  const HeaderList& extra_headers() const override { return headers_; }

 private:
  std::map<std::string, PageFile> files_;
  HeaderList headers_;
};

}  // namespace zr::framework::headless::testing
