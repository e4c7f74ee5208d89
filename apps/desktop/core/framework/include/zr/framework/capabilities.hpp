#pragma once
// The framework operations a page may call ("window.close", "event.listen", ...), and the rule
// that decides whether one call may go ahead: the operation is granted, the calling window's
// label matches one of the grant's label patterns, and the page comes from our own assets.
#include <string>
#include <string_view>
#include <vector>

namespace zr::framework {

struct CommandGrant {
  std::string operation;                    // "window.set_fullscreen"
  std::vector<std::string> window_patterns; // "main", "session-*" (a trailing "*" matches any rest)
  bool local_only = true;                   // only pages served from the asset bundle
};

class CapabilityList {
 public:
  CapabilityList() = default;
  explicit CapabilityList(std::vector<CommandGrant> grants) : grants_(std::move(grants)) {}

  bool allows(std::string_view operation, std::string_view window_label, bool local_origin) const;
  const std::vector<CommandGrant>& grants() const { return grants_; }

 private:
  std::vector<CommandGrant> grants_;
};

// "main" matches only "main"; "session-*" matches "session-" followed by anything (also nothing).
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace zr::framework
