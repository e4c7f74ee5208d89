#pragma once
// What the headless server serves, apart from its own routes: the page files and the seam script.
// The backend answers from the application's asset bundle; tests give a small fixed set.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework::headless {

struct PageFile {
  std::string body;
  std::string mime;  // "text/html", ...
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class PageContent {
 public:
  virtual ~PageContent() = default;
  // The file a request path names ("/", "/index.html", "/assets/app.js"; query already dropped),
  // nothing when there is none; an error when the file exists but cannot be read.
  virtual Result<std::optional<PageFile>> file(std::string_view request_path) const = 0;
  // The seam script of the window `label`, ready to run.
  virtual std::string seam_script(const std::string& label) const = 0;
  // Sent with every answer (the content-security policy).
  virtual const HeaderList& extra_headers() const = 0;
};

}  // namespace zr::framework::headless
