// The dialog's default permissions, the exact texts of the main window's events, the repeat
// filter's key and the escaping of outside text in log lines.
#include <gtest/gtest.h>

#include "zr/session/negotiation/request_event.hpp"

namespace zr::session {
namespace {

TEST(DefaultPermissions, FollowTheSettingsExceptTheFixedOnes) {
  settings::Settings all_off = settings::settings_default();
  all_off.perm_audio = all_off.perm_input = all_off.perm_clipboard = all_off.perm_files = all_off.perm_restart =
      all_off.perm_lock_input = all_off.perm_privacy = all_off.perm_record = false;
  protocol::Permissions off;
  off.view = true;
  off.control_input = off.clipboard_text = off.clipboard_files = off.audio = off.file_manager = off.restart =
      off.lock_local_input = off.privacy_mode = off.record = false;
  off.system_info = true;
  EXPECT_EQ(default_request_permissions(all_off), off);

  settings::Settings all_on = all_off;
  all_on.perm_audio = all_on.perm_input = all_on.perm_clipboard = all_on.perm_files = all_on.perm_restart =
      all_on.perm_lock_input = all_on.perm_privacy = all_on.perm_record = true;
  protocol::Permissions on = all_permissions();
  on.file_manager = false;  // never offered by default
  EXPECT_EQ(default_request_permissions(all_on), on);

  // One setting at a time lands on its own flag.
  settings::Settings only_files = all_off;
  only_files.perm_files = true;
  protocol::Permissions files = off;
  files.clipboard_files = true;
  EXPECT_EQ(default_request_permissions(only_files), files);
}

TEST(RequestEvent, MembersSortedWithNullAlias) {
  protocol::Permissions defaults = default_request_permissions(settings::settings_default());
  std::string with_alias = session_request_event_json(
      SessionRequestView{"00112233445566778899aabbccddeeff", "123456789", "Ana", defaults, true});
  EXPECT_EQ(with_alias,
            R"({"alias":"Ana","from":"123456789","from_formatted":"123 456 789","password_available":true,)"
            R"("permissions":{"audio":true,"clipboard_files":false,"clipboard_text":true,"control_input":true,)"
            R"("file_manager":false,"lock_local_input":false,"privacy_mode":false,"record":false,"restart":false,)"
            R"("system_info":true,"view":true},"session_id":"00112233445566778899aabbccddeeff"})");

  std::string without = session_request_event_json(
      SessionRequestView{"00112233445566778899aabbccddeeff", "123456789", std::nullopt, defaults, false});
  EXPECT_NE(without.find(R"({"alias":null,)"), std::string::npos);
  EXPECT_NE(without.find(R"("password_available":false)"), std::string::npos);

  EXPECT_EQ(session_request_expired_json("00112233445566778899aabbccddeeff"),
            R"({"session_id":"00112233445566778899aabbccddeeff"})");
}

TEST(RequestEvent, AliasThatIsNotUtf8StillGivesJson) {
  std::string text = session_request_event_json(
      SessionRequestView{"00112233445566778899aabbccddeeff", "123456789", std::string("A\xff\"b"), {}, false});
  EXPECT_NE(text.find("\"alias\":\"A\xEF\xBF\xBD\\\"b\""), std::string::npos) << text;
}

TEST(WakeKey, OnlyAsciiLettersAreRaised) {
  struct Case {
    std::string mac;
    std::string key;
  };
  const Case cases[] = {
      {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF"},
      {"AA-bb-Cc-dd-ee-ff", "AA-BB-CC-DD-EE-FF"},
      {"zz:1", "ZZ:1"},                    // not a MAC at all: the key is still just raised
      {"\xc3\xa9:ab", "\xc3\xa9:AB"},      // bytes beyond ASCII stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wake_key(c.mac), c.key) << c.mac;
}

}  // namespace
}  // namespace zr::session
