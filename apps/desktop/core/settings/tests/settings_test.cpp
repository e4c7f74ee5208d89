// The settings record: defaults, the strict text reader, the file and compact forms, the file
// store itself.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_dir.hpp"
#include "zr/settings/settings.hpp"

namespace zr::settings {
namespace {

using namespace std::string_literals;

using testing::TestDir;

const std::string kDefaultsPretty =
    "{\n"
    "  \"alias\": \"\",\n"
    "  \"theme\": \"system\",\n"
    "  \"language\": \"auto\",\n"
    "  \"server_url\": \"wss://signal.zavel.remote/v1/signal\",\n"
    "  \"allow_direct\": true,\n"
    "  \"direct_port\": 7080,\n"
    "  \"interactive_access\": \"always\",\n"
    "  \"unattended_enabled\": false,\n"
    "  \"discovery_lan\": true,\n"
    "  \"auto_disconnect_minutes\": 0,\n"
    "  \"quality\": \"balanced\",\n"
    "  \"view_mode\": \"shrink\",\n"
    "  \"fullscreen_on_start\": false,\n"
    "  \"show_remote_cursor\": \"auto\",\n"
    "  \"perm_audio\": true,\n"
    "  \"perm_input\": true,\n"
    "  \"perm_clipboard\": true,\n"
    "  \"perm_files\": false,\n"
    "  \"perm_restart\": false,\n"
    "  \"perm_lock_input\": false,\n"
    "  \"perm_privacy\": false,\n"
    "  \"perm_record\": false,\n"
    "  \"autostart_initialized\": false\n"
    "}";

const std::string kDefaultsCompact =
    "{\"alias\":\"\",\"theme\":\"system\",\"language\":\"auto\","
    "\"server_url\":\"wss://signal.zavel.remote/v1/signal\",\"allow_direct\":true,"
    "\"direct_port\":7080,\"interactive_access\":\"always\",\"unattended_enabled\":false,"
    "\"discovery_lan\":true,\"auto_disconnect_minutes\":0,\"quality\":\"balanced\","
    "\"view_mode\":\"shrink\",\"fullscreen_on_start\":false,\"show_remote_cursor\":\"auto\","
    "\"perm_audio\":true,\"perm_input\":true,\"perm_clipboard\":true,\"perm_files\":false,"
    "\"perm_restart\":false,\"perm_lock_input\":false,\"perm_privacy\":false,"
    "\"perm_record\":false,\"autostart_initialized\":false}";

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(SettingsDefaults, MatchTheRecordTable) {
  const Settings s = settings_default();
  EXPECT_EQ(s.alias, "");
  EXPECT_EQ(s.theme, "system");
  EXPECT_EQ(s.language, "auto");
  EXPECT_EQ(s.server_url, kDefaultServerUrl);
  EXPECT_EQ(s.server_url.size(), 35u);
  EXPECT_TRUE(s.server_url.starts_with("wss://") && s.server_url.ends_with("/v1/signal"));
  EXPECT_TRUE(s.allow_direct);
  EXPECT_EQ(s.direct_port, 7080);
  EXPECT_EQ(s.interactive_access, "always");
  EXPECT_FALSE(s.unattended_enabled);
  EXPECT_TRUE(s.discovery_lan);
  EXPECT_EQ(s.auto_disconnect_minutes, 0u);
  EXPECT_EQ(s.quality, "balanced");
  EXPECT_EQ(s.view_mode, "shrink");
  EXPECT_FALSE(s.fullscreen_on_start);
  EXPECT_EQ(s.show_remote_cursor, "auto");
  EXPECT_TRUE(s.perm_audio && s.perm_input && s.perm_clipboard);
  EXPECT_FALSE(s.perm_files || s.perm_restart || s.perm_lock_input || s.perm_privacy ||
               s.perm_record || s.autostart_initialized);
}

TEST(SettingsForms, PrettyAndCompactAreByteExact) {
  const auto pretty = settings_write_pretty(settings_default());
  ASSERT_TRUE(pretty.ok());
  EXPECT_EQ(*pretty, kDefaultsPretty);
  EXPECT_EQ(std::count(pretty->begin(), pretty->end(), '\n'), 24);  // 25 lines, no final LF
  EXPECT_EQ(settings_write_json(settings_default()), kDefaultsCompact);
}

TEST(SettingsForms, TextsUseTheFileEscapes) {
  Settings s;
  s.alias = "a\"b\\c\b\t\n\f\r\x01\x1f\x7f/é😀";
  const std::string escaped = R"("a\"b\\c\b\t\n\f\r\u0001\u001f)" "\x7f/é😀\"";
  EXPECT_NE(settings_write_json(s).find("\"alias\":" + escaped), std::string::npos);
  const auto pretty = settings_write_pretty(s);
  ASSERT_TRUE(pretty.ok());
  EXPECT_NE(pretty->find("  \"alias\": " + escaped + ",\n"), std::string::npos);
  EXPECT_EQ(settings_from_json(*pretty).value_or({}), s);
}

TEST(SettingsForms, InvalidUtf8IsASerialisationErrorInTheFileForm) {
  Settings s;
  s.alias = "\xff";
  EXPECT_FALSE(settings_write_pretty(s).ok());
  // The compact form never fails; the bad byte becomes U+FFFD.
  EXPECT_NE(settings_write_json(s).find("\"alias\":\"\xEF\xBF\xBD\""), std::string::npos);
}

struct ReadCase {
  const char* name;
  std::string text;
  Settings expected;
};

Settings with(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

TEST(SettingsReader, AcceptsTheValidForms) {
  std::string full_array = "[\"me\"";
  for (const char* v : {"\"dark\"", "\"en\"", "\"wss://x\"", "false", "1", "\"never\"", "true",
                        "false", "4294967295", "\"best\"", "\"stretch\"", "true", "\"always\"",
                        "false", "false", "false", "true", "true", "true", "true", "true",
                        "true"}) {
    full_array += std::string(",") + v;
  }
  full_array += "]";
  const Settings full = with([](Settings& s) {
    s = Settings{"me", "dark", "en", "wss://x", false, 1, "never", true, false, 4294967295u,
                 "best", "stretch", true, "always", false, false, false, true, true, true, true,
                 true, true};
  });

  const ReadCase cases[] = {
      {"empty object", "{}", Settings{}},
      {"one member", R"({"quality":"fast"})", with([](Settings& s) { s.quality = "fast"; })},
      {"value outside the screens' list", R"({"quality":"ultra"})",
       with([](Settings& s) { s.quality = "ultra"; })},
      {"texts kept unchanged", R"({"theme":"  Dark "})",
       with([](Settings& s) { s.theme = "  Dark "; })},
      {"unknown nested member", R"({"alias":"a","extra":[{"x":[1,{"y":null}]},"z"]})",
       with([](Settings& s) { s.alias = "a"; })},
      {"unknown member twice", R"({"x":1,"x":true,"alias":"a"})",
       with([](Settings& s) { s.alias = "a"; })},
      {"capitalised name is unknown", R"({"Alias":"x"})", Settings{}},
      {"white space around", " \t\r\n{\"alias\" : \"a\" } \r\n\t ",
       with([](Settings& s) { s.alias = "a"; })},
      {"array of two", R"(["a","b"])", with([](Settings& s) {
         s.alias = "a";
         s.theme = "b";
       })},
      {"empty array", "[]", Settings{}},
      {"full array", full_array, full},
      {"integer limits", R"({"direct_port":65535,"auto_disconnect_minutes":4294967295})",
       with([](Settings& s) {
         s.direct_port = 65535;
         s.auto_disconnect_minutes = 4294967295u;
       })},
      {"zero port", R"({"direct_port":0})", with([](Settings& s) { s.direct_port = 0; })},
      {"escapes in texts", R"({"alias":"\u00e9\ud83d\ude00\n"})",
       with([](Settings& s) { s.alias = "é😀\n"; })},
      {"deep nesting in an unknown member", "{\"alias\":\"a\",\"x\":" + nested(100000) + "}",
       with([](Settings& s) { s.alias = "a"; })},
  };
  for (const ReadCase& c : cases) {
    const auto read = settings_from_json(c.text);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

struct RejectCase {
  const char* name;
  std::string text;
  std::string error;  // empty: any error
};

TEST(SettingsReader, RefusesMalformedDocuments) {
  // The defaults in positional form, and one value more.
  std::string array24 = "[";
  const nlohmann::ordered_json defaults = nlohmann::ordered_json::parse(kDefaultsCompact);
  for (auto it = defaults.begin(); it != defaults.end(); ++it) array24 += it->dump() + ",";
  array24 += "true]";
  const RejectCase cases[] = {
      {"empty document", "", "EOF while parsing a value"},
      {"white space only", " \n\t\r ", "EOF while parsing a value"},
      {"byte-order mark", "\xEF\xBB\xBF{}", ""},
      {"byte-order mark after white space", " \xEF\xBB\xBF{}", ""},
      {"truncated object", R"({"alias":"a")", "EOF while parsing a value"},
      {"truncated string", R"({"alias":"a)", "EOF while parsing a value"},
      {"missing value", R"({"alias":})", "invalid JSON syntax"},
      {"trailing comma", R"({"alias":"a",})", "invalid JSON syntax"},
      {"port beyond 16 bits", R"({"alias":"me","direct_port":70000})",
       "invalid value: integer `70000`, expected u16"},
      {"negative port", R"({"direct_port":-1})", "invalid value: integer `-1`, expected u16"},
      {"fractional port", R"({"direct_port":7080.0})",
       "invalid type: floating point `7080.0`, expected u16"},
      {"exponent port", R"({"direct_port":7e3})",
       "invalid type: floating point `7000.0`, expected u16"},
      {"huge number", R"({"direct_port":123456789012345678901234567890})",
       "invalid type: floating point `1.2345678901234568e+29`, expected u16"},
      {"minutes beyond 32 bits", R"({"auto_disconnect_minutes":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"port as text", R"({"direct_port":"7080"})",
       "invalid type: string \"7080\", expected u16"},
      {"null alias", R"({"alias":"me","theme":null})", "invalid type: null, expected a string"},
      {"number text", R"({"alias":5})", "invalid type: integer `5`, expected a string"},
      {"boolean as number", R"({"allow_direct":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"duplicate field", R"({"theme":"dark","theme":"light"})", "duplicate field `theme`"},
      {"24 elements", array24, "invalid length 24, expected fewer elements in array"},
      {"wrong element type", R"(["a",5])", "invalid type: integer `5`, expected a string"},
      {"second object", R"({"alias":"a"} {})", "trailing characters"},
      {"stray text", R"({"alias":"a"}x)", "trailing characters"},
      {"NUL after the document", "{\"alias\":\"a\"}\0garbage"s, "NUL byte in the JSON text"},
      {"NUL inside a text", "{\"alias\":\"a\0b\"}"s, "NUL byte in the JSON text"},
      {"top-level text", R"("x")", "invalid type: string \"x\", expected struct Settings"},
      {"top-level number", "5", "invalid type: integer `5`, expected struct Settings"},
      {"top-level true", "true", "invalid type: boolean `true`, expected struct Settings"},
      {"top-level null", "null", "invalid type: null, expected struct Settings"},
      {"invalid UTF-8 in a text", "{\"alias\":\"\xff\"}", ""},
      {"invalid UTF-8 in a name", "{\"\xc3\x28\":1}", ""},
      {"overlong UTF-8", "{\"alias\":\"\xc0\xaf\"}", ""},
      {"lone surrogate escape", R"({"alias":"\ud800"})", ""},
      {"deep nesting, unbalanced", std::string(100000, '['), "EOF while parsing a value"},
      {"deep nesting as a field value", "{\"alias\":" + nested(100000) + "}",
       "invalid type: sequence, expected a string"},
      {"control character in a text", "{\"alias\":\"a\x01\"}", ""},
      {"comment", "{/*x*/}", ""},
  };
  for (const RejectCase& c : cases) {
    const auto read = settings_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.name;
    const std::string& message = read.error().message;
    if (!c.error.empty()) {
      EXPECT_EQ(message, c.error) << c.name;
    }
    EXPECT_EQ(message.find("line"), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(message.find("column"), std::string::npos) << c.name << ": " << message;
  }
}

class SettingsFile : public ::testing::Test {
 protected:
  TestDir dir;
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  const auto missing_dir = dir / "not" / "there";
  EXPECT_EQ(load_settings(missing_dir), settings_default());
  EXPECT_FALSE(std::filesystem::exists(dir / "not"));
  EXPECT_EQ(load_settings(dir.path()), settings_default());
  EXPECT_FALSE(dir.exists("settings.json"));
}

TEST_F(SettingsFile, MalformedFilesGiveTheDefaultsAndStayUntouched) {
  const std::string files[] = {
      "",
      "   \n",
      "\xEF\xBB\xBF{\"alias\":\"a\"}",
      R"({"alias":"me","direct_port":70000})",
      R"({"alias":null})",
      R"({"theme":"a","theme":"b"})",
      R"({"alias":"a"}{"alias":"b"})",
      std::string(100000, '['),
      "{\"alias\":\"\xfe\"}",
      "{\"alias\":\"a\"}\0{\"alias\":\"b\"}"s,
  };
  for (const std::string& bytes : files) {
    dir.write("settings.json", bytes);
    EXPECT_EQ(load_settings(dir.path()), settings_default()) << bytes.substr(0, 40);
    EXPECT_EQ(dir.read("settings.json"), bytes);
  }
}

TEST_F(SettingsFile, FiftyMegabytesOfGarbageGiveTheDefaults) {
  std::string garbage(50u << 20, '\0');
  std::mt19937 random(20240601);
  for (char& c : garbage) c = static_cast<char>(random());
  garbage[0] = '{';  // get the parser going before the noise
  dir.write("settings.json", garbage);
  EXPECT_EQ(load_settings(dir.path()), settings_default());
}

TEST_F(SettingsFile, SaveWritesThePrettyFormAndLoadsBack) {
  Settings s;
  s.alias = "Sala de reunião";
  s.quality = "ultra";
  s.direct_port = 65535;
  s.auto_disconnect_minutes = 30;
  ASSERT_TRUE(save_settings_file(dir.path(), s).ok());
  EXPECT_EQ(dir.read("settings.json"), settings_write_pretty(s).value());
  EXPECT_FALSE(dir.exists("settings.json.tmp"));
  EXPECT_EQ(load_settings(dir.path()), s);

  ASSERT_TRUE(save_settings_file(dir.path(), Settings{}).ok());
  EXPECT_EQ(dir.read("settings.json"), kDefaultsPretty);
}

TEST_F(SettingsFile, SaveCreatesTheDirectoryAndItsParents) {
  const auto nested_dir = dir / "a" / "b" / "c";
  ASSERT_TRUE(save_settings_file(nested_dir, Settings{}).ok());
  EXPECT_EQ(load_settings(nested_dir), Settings{});
  EXPECT_TRUE(std::filesystem::exists(nested_dir / "settings.json"));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFile) {
  Settings old;
  old.alias = "old";
  ASSERT_TRUE(save_settings_file(dir.path(), old).ok());
  const std::string before = dir.read("settings.json");

  // A temporary name that cannot be replaced by a file.
  std::filesystem::create_directories(dir / "settings.json.tmp" / "x");
  Settings next;
  next.alias = "new";
  EXPECT_FALSE(save_settings_file(dir.path(), next).ok());
  EXPECT_EQ(dir.read("settings.json"), before);

  // A text that cannot be serialised fails before any file is touched.
  std::filesystem::remove_all(dir / "settings.json.tmp");
  next.alias = "\xff";
  EXPECT_FALSE(save_settings_file(dir.path(), next).ok());
  EXPECT_EQ(dir.read("settings.json"), before);
  EXPECT_FALSE(dir.exists("settings.json.tmp"));
}

TEST_F(SettingsFile, SaveIntoAPathThatIsAFileFails) {
  dir.write("file", "x");
  const auto result = save_settings_file(dir / "file", Settings{});
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().message.empty());
}

}  // namespace
}  // namespace zr::settings
