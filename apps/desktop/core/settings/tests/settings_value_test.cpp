// settings_to_value / settings_from_value: the conversions behind the patch merge of the
// settings command, and the error texts that reach the page.
#include <gtest/gtest.h>

#include "zr/settings/settings.hpp"

namespace zr::settings {
namespace {

using nlohmann::json;

TEST(SettingsValue, HoldsExactlyTheTwentyThreeMembers) {
  const json value = settings_to_value(settings_default());
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.size(), 23u);
  EXPECT_EQ(value["direct_port"], 7080);
  EXPECT_TRUE(value["direct_port"].is_number_unsigned());
  EXPECT_EQ(value["auto_disconnect_minutes"], 0);
  EXPECT_EQ(value["server_url"], std::string(kDefaultServerUrl));
  EXPECT_EQ(value["allow_direct"], true);
}

TEST(SettingsValue, RoundTripsEveryField) {
  Settings s{"me", "dark", "en", "wss://x", false, 1, "never", true, false, 4294967295u,
             "best", "stretch", true, "always", false, false, false, true, true, true, true,
             true, true};
  const auto back = settings_from_value(settings_to_value(s));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
}

TEST(SettingsValue, ReadsPartialObjectsAndArrays) {
  const auto object = settings_from_value(json{{"quality", "fast"}, {"unknown", {1, 2}}});
  ASSERT_TRUE(object.ok());
  Settings expected;
  expected.quality = "fast";
  EXPECT_EQ(*object, expected);

  const auto array = settings_from_value(json::array({"a", "b"}));
  ASSERT_TRUE(array.ok());
  expected = Settings{};
  expected.alias = "a";
  expected.theme = "b";
  EXPECT_EQ(*array, expected);

  // A patch merged the way the settings command merges it.
  json merged = settings_to_value(settings_default());
  const json patch = {{"direct_port", 9000}, {"not_a_setting", true}};
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (merged.contains(it.key())) merged[it.key()] = it.value();
  }
  const auto patched = settings_from_value(merged);
  ASSERT_TRUE(patched.ok());
  EXPECT_EQ(patched->direct_port, 9000);
}

struct ErrorCase {
  const char* name;
  json value;
  std::string error;
};

TEST(SettingsValue, ErrorTable) {
  json array24 = json::array();
  for (const char* field : {"alias", "theme", "language", "server_url", "allow_direct",
                            "direct_port", "interactive_access", "unattended_enabled",
                            "discovery_lan", "auto_disconnect_minutes", "quality", "view_mode",
                            "fullscreen_on_start", "show_remote_cursor", "perm_audio",
                            "perm_input", "perm_clipboard", "perm_files", "perm_restart",
                            "perm_lock_input", "perm_privacy", "perm_record",
                            "autostart_initialized"}) {
    array24.push_back(settings_to_value(settings_default())[field]);
  }
  ASSERT_TRUE(settings_from_value(array24).ok());  // all 23 in declaration order read back
  array24.push_back("x");
  json array30 = json::array();
  for (int i = 0; i < 30; ++i) array30.push_back(true);
  const ErrorCase cases[] = {
      {"text for u16", {{"direct_port", "x"}}, "invalid type: string \"x\", expected u16"},
      {"escaped text", {{"direct_port", "a\"b\n"}},
       "invalid type: string \"a\\\"b\\n\", expected u16"},
      {"above u16", {{"direct_port", 70000}}, "invalid value: integer `70000`, expected u16"},
      {"negative u16", {{"direct_port", -1}}, "invalid value: integer `-1`, expected u16"},
      {"fraction u16", {{"direct_port", 7080.0}},
       "invalid type: floating point `7080.0`, expected u16"},
      {"half u16", {{"direct_port", 1.5}}, "invalid type: floating point `1.5`, expected u16"},
      {"boolean u16", {{"direct_port", true}}, "invalid type: boolean `true`, expected u16"},
      {"null u16", {{"direct_port", nullptr}}, "invalid type: null, expected u16"},
      {"above u32", {{"auto_disconnect_minutes", 4294967296ull}},
       "invalid value: integer `4294967296`, expected u32"},
      {"negative u32", {{"auto_disconnect_minutes", -5}},
       "invalid value: integer `-5`, expected u32"},
      {"null text", {{"alias", nullptr}}, "invalid type: null, expected a string"},
      {"number text", {{"theme", 5}}, "invalid type: integer `5`, expected a string"},
      {"sequence text", {{"theme", json::array()}}, "invalid type: sequence, expected a string"},
      {"map text", {{"theme", json::object()}}, "invalid type: map, expected a string"},
      {"text boolean", {{"allow_direct", "true"}},
       "invalid type: string \"true\", expected a boolean"},
      {"number boolean", {{"perm_audio", 0}}, "invalid type: integer `0`, expected a boolean"},
      {"false text", {{"quality", false}}, "invalid type: boolean `false`, expected a string"},
      // Members are checked in byte order of their names; the first bad one is reported.
      {"byte order decides", {{"view_mode", 1}, {"allow_direct", "x"}, {"theme", nullptr}},
       "invalid type: string \"x\", expected a boolean"},
      {"valid members before the bad one", {{"alias", "ok"}, {"direct_port", -2}},
       "invalid value: integer `-2`, expected u16"},
      {"24 elements", array24, "invalid length 24, expected fewer elements in array"},
      {"30 elements, first one bad", array30, "invalid type: boolean `true`, expected a string"},
      {"bad element", json::array({"a", 5}), "invalid type: integer `5`, expected a string"},
      {"text value", "x", "invalid type: string \"x\", expected struct Settings"},
      {"number value", 5, "invalid type: integer `5`, expected struct Settings"},
      {"negative value", -5, "invalid type: integer `-5`, expected struct Settings"},
      {"float value", 1.5, "invalid type: floating point `1.5`, expected struct Settings"},
      {"boolean value", false, "invalid type: boolean `false`, expected struct Settings"},
      {"null value", nullptr, "invalid type: null, expected struct Settings"},
  };
  for (const ErrorCase& c : cases) {
    const auto read = settings_from_value(c.value);
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace zr::settings
