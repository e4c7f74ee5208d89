#pragma once
// Our pages' origin: the custom scheme the web views load the asset bundle from. Every check of
// "is this page ours" goes through here, so the seam, the navigation policy and the asset service
// agree on one rule.
#include <optional>
#include <string>
#include <string_view>

namespace zr::framework::gtk {

inline constexpr std::string_view kAssetScheme = "zr";
inline constexpr std::string_view kAssetHost = "localhost";

// "index.html" → "zr://localhost/index.html".
std::string page_uri(std::string_view page);

// The path and query of a URI of our origin ("/index.html?x"; "/" when the URI has none), or
// nothing when the URI has another scheme, host, port or carries user information.
std::optional<std::string> local_path(std::string_view uri);

// True when the URI's origin is ours.
inline bool is_local_uri(std::string_view uri) { return local_path(uri).has_value(); }

// Where a web view may go: our own pages, and the empty document a closed page is replaced by.
bool navigation_allowed(std::string_view uri);

}  // namespace zr::framework::gtk
