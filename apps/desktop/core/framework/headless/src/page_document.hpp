#pragma once
// A window's page as the headless server sends it: the bundle's document with our seam script as
// the first element of its head, so the seam exists before any of the page's own scripts runs.
// The seam is an external script of our own origin, so it runs under a policy of script-src 'self'.
#include <string>
#include <string_view>

namespace zr::framework::headless {

// `script_url` must already be safe inside a double-quoted attribute (it is built from
// percent-encoded parts).
std::string with_seam_script(std::string_view html, std::string_view script_url);

}  // namespace zr::framework::headless
