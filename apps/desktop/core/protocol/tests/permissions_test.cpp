#include "zr/protocol/permissions.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hex.hpp"

namespace zr::protocol {
namespace {

using nlohmann::json;
using testing::hex;
using testing::spaced_hex;

Permissions with(std::initializer_list<std::pair<std::string_view, bool>> changes) {
  Permissions p;
  json object = permissions_to_value(p);
  for (const auto& [key, value] : changes) object[std::string(key)] = value;
  return permissions_from_value_map(object).value();
}

TEST(Permissions, DefaultsAreTheFourBasicFlags) {
  const Permissions p;
  EXPECT_TRUE(p.view && p.control_input && p.clipboard_text && p.system_info);
  EXPECT_FALSE(p.clipboard_files || p.audio || p.file_manager || p.restart || p.lock_local_input ||
               p.privacy_mode || p.record);
}

TEST(Permissions, DefaultWrittenAsSortedCompactJson) {
  EXPECT_EQ(permissions_to_value(Permissions{}).dump(),
            R"({"audio":false,"clipboard_files":false,"clipboard_text":true,"control_input":true,)"
            R"("file_manager":false,"lock_local_input":false,"privacy_mode":false,"record":false,)"
            R"("restart":false,"system_info":true,"view":true})");
  json map = json::object();
  permissions_value_entry(map, "permissions", with({{"audio", true}}));
  EXPECT_EQ(map.at("permissions").at("audio"), true);
  EXPECT_EQ(map.at("permissions").size(), 11u);
}

struct JsonCase {
  const char* name;
  const char* text;
  // The expected record, or the expected error text when `error` is set.
  Permissions expected;
  std::string error;
};

TEST(Permissions, ReadsJsonForms) {
  Permissions view_off;
  view_off.view = false;
  Permissions record_on;
  record_on.record = true;
  Permissions first_two_off;
  first_two_off.view = false;
  first_two_off.control_input = false;
  Permissions all_true;
  all_true.clipboard_files = all_true.audio = all_true.file_manager = all_true.restart = true;
  all_true.lock_local_input = all_true.privacy_mode = all_true.record = true;
  Permissions audio_off;

  const JsonCase cases[] = {
      {"empty object", "{}", Permissions{}, ""},
      {"empty array", "[]", Permissions{}, ""},
      {"view false", R"({"view": false})", view_off, ""},
      {"unknown key skipped", R"({"record": true, "unknown": 5})", record_on, ""},
      {"unknown key with object", R"({"unknown": {"a": [null]}, "record": true})", record_on, ""},
      {"case-sensitive keys", R"({"View": 1, "record": true})", record_on, ""},
      {"two falses", "[false, false]", first_two_off, ""},
      {"eleven", "[true,true,true,true,true,true,true,true,true,true,true]", all_true, ""},
      {"duplicate through parse keeps last", R"({"audio": true, "audio": false})", audio_off, ""},
      {"view 1", R"({"view": 1})", {}, "invalid type: integer `1`, expected a boolean"},
      {"view null", R"({"view": null})", {}, "invalid type: null, expected a boolean"},
      {"view text", R"({"view": "x"})", {}, "invalid type: string \"x\", expected a boolean"},
      {"view negative", R"({"audio": -2})", {}, "invalid type: integer `-2`, expected a boolean"},
      {"view float", R"({"audio": 1.5})", {}, "invalid type: floating point `1.5`, expected a boolean"},
      {"view array", R"({"record": []})", {}, "invalid type: sequence, expected a boolean"},
      {"array element", "[true, 0]", {}, "invalid type: integer `0`, expected a boolean"},
      {"twelve", "[true,true,true,true,true,true,true,true,true,true,true,true]", {},
       "invalid length 12, expected fewer elements in array"},
      {"twelve, bad first", "[1,true,true,true,true,true,true,true,true,true,true,true]", {},
       "invalid type: integer `1`, expected a boolean"},
      {"null", "null", {}, "invalid type: null, expected struct Permissions"},
      {"text", R"("all")", {}, "invalid type: string \"all\", expected struct Permissions"},
      {"number", "7", {}, "invalid type: integer `7`, expected struct Permissions"},
      {"boolean", "true", {}, "invalid type: boolean `true`, expected struct Permissions"},
  };
  for (const auto& c : cases) {
    auto read = permissions_from_value(json::parse(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(read.value(), c.expected) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    }
    // The content reader follows the same rules.
    EXPECT_EQ(permissions_from_content(json::parse(c.text)).ok(), read.ok()) << c.name;
  }
}

TEST(Permissions, MapAndSeqReadersRefuseTheOtherShape) {
  EXPECT_EQ(permissions_from_value_map(json::array()).error(), "invalid type: sequence, expected struct Permissions");
  EXPECT_EQ(permissions_from_value_seq(json::object()).error(), "invalid type: map, expected struct Permissions");
}

TEST(Permissions, RawMembersRefuseADuplicateKey) {
  PermissionsMapReader reader;
  ASSERT_TRUE(reader.member("audio", true).ok());
  ASSERT_TRUE(reader.member("other", json("x")).ok());
  auto again = reader.member("audio", false);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "duplicate field `audio`");

  PermissionsMapReader view_twice;
  ASSERT_TRUE(view_twice.member("view", false).ok());
  EXPECT_EQ(view_twice.member("view", false).error(), "duplicate field `view`");
  EXPECT_FALSE(view_twice.finish().view);
}

TEST(Permissions, FieldMatchIsExactInDeclarationOrder) {
  const char* names[] = {"view",           "control_input", "clipboard_text",   "clipboard_files",
                         "audio",          "file_manager",  "restart",          "lock_local_input",
                         "privacy_mode",   "system_info",   "record"};
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(permissions_field_match(names[i]), i) << names[i];
  for (const char* other : {"", "View", "view ", "records", "unknown"}) {
    EXPECT_EQ(permissions_field_match(other), std::nullopt) << other;
  }
}

TEST(Permissions, BinaryFormIsElevenBytesInDeclarationOrder) {
  Bytes out;
  CompactWriter writer(out);
  permissions_write_compact(Permissions{}, writer);
  EXPECT_EQ(spaced_hex(out), "01 01 01 00 00 00 00 00 00 01 00");

  // Each flag alone lands in its own position and reads back.
  const Permissions all_false = permissions_from_value_seq(json::array({false, false, false, false, false, false,
                                                                        false, false, false, false, false}))
                                    .value();
  for (std::size_t i = 0; i < 11; ++i) {
    json flags = json::array();
    for (std::size_t k = 0; k < 11; ++k) flags.push_back(k == i);
    const Permissions one = permissions_from_value_seq(flags).value();
    Bytes bytes;
    CompactWriter w(bytes);
    permissions_write_compact(one, w);
    ASSERT_EQ(bytes.size(), kPermissionsCompactSize);
    for (std::size_t k = 0; k < 11; ++k) EXPECT_EQ(bytes[k], k == i ? 1 : 0) << i << "/" << k;
    CompactReader in(bytes);
    EXPECT_EQ(permissions_from_compact(in).value(), one);
    EXPECT_NE(one, all_false);
  }
}

TEST(Permissions, BinaryReaderRefusesBadBytesAndShortInput) {
  for (std::size_t i = 0; i < 11; ++i) {
    Bytes bytes = hex("01 01 01 00 00 00 00 00 00 01 00");
    bytes[i] = 2;
    CompactReader in(bytes);
    auto read = permissions_from_compact(in);
    ASSERT_FALSE(read.ok()) << i;
    EXPECT_EQ(read.error().message, "invalid u8 while decoding bool, expected 0 or 1, found 2") << i;
  }
  const Bytes full = hex("01 01 01 00 00 00 00 00 00 01 00");
  for (std::size_t length = 0; length < full.size(); ++length) {
    CompactReader in(ByteView(full).first(length));
    auto read = permissions_from_compact(in);
    ASSERT_FALSE(read.ok()) << length;
    EXPECT_EQ(read.error().message, "io error: unexpected end of file") << length;
  }
}

}  // namespace
}  // namespace zr::protocol
