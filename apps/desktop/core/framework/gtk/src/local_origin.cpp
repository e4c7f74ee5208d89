#include "local_origin.hpp"

#include <algorithm>
#include <cctype>

namespace zr::framework::gtk {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string page_uri(std::string_view page) {
  std::string uri = std::string(kAssetScheme) + "://" + std::string(kAssetHost);
  if (page.empty() || page.front() != '/') uri += '/';
  uri += page;
  return uri;
}

std::optional<std::string> local_path(std::string_view uri) {
  // The scheme is case-insensitive; the host of a non-special scheme is kept as written, so only
  // the exact host is ours. Anything between the host and the path (a port, user information, a
  // longer host name) makes it another origin.
  const std::size_t colon = uri.find("://");
  if (colon == std::string_view::npos || !equal_ignoring_case(uri.substr(0, colon), kAssetScheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(colon + 3);
  if (rest.substr(0, kAssetHost.size()) != kAssetHost) return std::nullopt;
  rest.remove_prefix(kAssetHost.size());
  if (rest.empty()) return std::string("/");
  switch (rest.front()) {
    case '/':
      return std::string(rest);
    case '?':
    case '#':
      // "zr://localhost?x" is the root with a query.
      return "/" + std::string(rest);
    default:
      return std::nullopt;
  }
}

bool navigation_allowed(std::string_view uri) {
  if (is_local_uri(uri)) return true;
  // The seam replaces a closed page with the empty document; nothing else of "about:" is needed.
  return uri == "about:blank";
}

}  // namespace zr::framework::gtk
