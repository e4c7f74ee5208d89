/*
 * Checks who may call what: label_matches compares one pattern with one window label, and
 * CapabilityList joins such patterns to an operation name and an origin flag. Both tests walk a
 * table and print the row's inputs when it fails.
 */
#include <gtest/gtest.h>

#include "zr/framework/capabilities.hpp"

namespace zr::framework {
namespace {

TEST(LabelPattern, MatchesExactlyOrByTrailingStar) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  };
  // A star counts only as the last character, so "a*b" matches itself but not "axb". The part
  // before the star must be there whole: "session-*" takes "session-", with nothing after it, and
  // refuses "session".
  const Case cases[] = {
      {"main", "main", true},          {"main", "Main", false},       {"main", "main2", false},
      {"main", "", false},             {"session-*", "session-", true}, {"session-*", "session-abc", true},
      {"session-*", "session", false}, {"session-*", "sessions-1", false}, {"session-*", "xsession-1", false},
      {"*", "anything", true},         {"*", "", true},               {"a*b", "a*b", true},
      {"a*b", "axb", false},           {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

TEST(CapabilityList, GrantsByOperationLabelAndOrigin) {
  // With true as third member, "window.close" from "main" is refused once the origin is not local.
  const CapabilityList list({
      {"window.close", {"main", "session-*"}, true},
      {"event.listen", {"main"}, true},
      {"app.name", {"main"}, false},  // a grant that also admits other origins
  });
  struct Case {
    std::string_view operation, label;
    bool local, allowed;
  };
  const Case cases[] = {
      {"window.close", "main", true, true},
      {"window.close", "session-42", true, true},
      {"window.close", "session-", true, true},
      {"window.close", "other", true, false},
      {"window.close", "main", false, false},
      {"event.listen", "session-1", true, false},
      {"window.minimize", "main", true, false},
      {"Window.close", "main", true, false},
      {"app.name", "main", false, true},
      {"", "main", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.allows(c.operation, c.label, c.local), c.allowed) << c.operation << " " << c.label << " " << c.local;
  }
  // An empty list grants nothing.
  EXPECT_FALSE(CapabilityList().allows("window.close", "main", true));
}

}  // namespace
}  // namespace zr::framework
