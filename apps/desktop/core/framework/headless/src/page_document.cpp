#include "page_document.hpp"

#include <cctype>

namespace zr::framework::headless {
namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Where the start tag `<name ...>` ends (just past its '>'), or npos. The name must be followed
// by '>', '/', or white space, so "<header>" is not taken for "<head>".
std::size_t after_start_tag(std::string_view html, std::string_view name) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = html.substr(at + 1);
    if (!starts_with_ci(rest, name) || rest.size() == name.size()) continue;
    const char next = rest[name.size()];
    if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next))) continue;
    const std::size_t close = html.find('>', at);
    return close == std::string_view::npos ? close : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string with_seam_script(std::string_view html, std::string_view script_url) {
  const std::string tag = "<script src=\"" + std::string(script_url) + "\"></script>";
  std::string out(html);
  if (const auto head = after_start_tag(html, "head"); head != std::string_view::npos) {
    return out.insert(head, tag);
  }
  // No head tag: the parser opens the head for a script that follows <html> (or the doctype), and
  // a script placed before the doctype would put the document into quirks mode.
  if (const auto root = after_start_tag(html, "html"); root != std::string_view::npos) {
    return out.insert(root, tag);
  }
  if (const auto doctype = after_start_tag(html, "!doctype"); doctype != std::string_view::npos) {
    return out.insert(doctype, tag);
  }
  return tag + out;
}

}  // namespace zr::framework::headless
