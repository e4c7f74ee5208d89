#include "zr/framework/capabilities.hpp"

namespace zr::framework {

bool label_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') return label.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == label;
}

bool CapabilityList::allows(std::string_view operation, std::string_view window_label, bool local_origin) const {
  for (const CommandGrant& grant : grants_) {
    if (grant.operation != operation) continue;
    if (grant.local_only && !local_origin) continue;
    for (const std::string& pattern : grant.window_patterns) {
      if (label_matches(pattern, window_label)) return true;
    }
  }
  return false;
}

}  // namespace zr::framework
