// The recent-devices list: reader, forms, annotation, lookup and MAC updates.
#include <gtest/gtest.h>

#include <vector>

#include "test_dir.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/recents.hpp"

namespace zr::settings {
namespace {

using namespace std::string_literals;

using testing::TestDir;

struct RecordingSink final : EventSink {
  std::vector<std::pair<std::string, std::string>> events;
  void emit(std::string_view event, std::string payload_json) override {
    events.emplace_back(std::string(event), std::move(payload_json));
  }
};

RecentSession entry(std::string id, std::uint64_t last_seen, bool favorite = false) {
  RecentSession e;
  e.device_id = std::move(id);
  e.last_seen = last_seen;
  e.favorite = favorite;
  return e;
}

TEST(RecentsForms, PrettyAndCompactAreByteExact) {
  RecentSession full = entry("761709175", 1700000000, true);
  full.alias = "Escritório \"A\"";
  full.mac = "AA:BB:CC:DD:EE:FF";
  full.saved_password = true;
  const std::vector<RecentSession> list{full, entry("123456789", 0)};
  const std::string pretty =
      "[\n"
      "  {\n"
      "    \"device_id\": \"761709175\",\n"
      "    \"alias\": \"Escritório \\\"A\\\"\",\n"
      "    \"last_seen\": 1700000000,\n"
      "    \"favorite\": true,\n"
      "    \"mac\": \"AA:BB:CC:DD:EE:FF\",\n"
      "    \"saved_password\": true\n"
      "  },\n"
      "  {\n"
      "    \"device_id\": \"123456789\",\n"
      "    \"alias\": null,\n"
      "    \"last_seen\": 0,\n"
      "    \"favorite\": false,\n"
      "    \"mac\": null,\n"
      "    \"saved_password\": false\n"
      "  }\n"
      "]";
  EXPECT_EQ(recents_write_pretty(list).value(), pretty);
  EXPECT_EQ(recent_session_write_json(list),
            "[{\"device_id\":\"761709175\",\"alias\":\"Escritório \\\"A\\\"\","
            "\"last_seen\":1700000000,\"favorite\":true,\"mac\":\"AA:BB:CC:DD:EE:FF\","
            "\"saved_password\":true},{\"device_id\":\"123456789\",\"alias\":null,"
            "\"last_seen\":0,\"favorite\":false,\"mac\":null,\"saved_password\":false}]");
  EXPECT_EQ(recents_write_pretty({}).value(), "[]");
  EXPECT_EQ(recent_session_write_json({}), "[]");
  EXPECT_EQ(recents_from_json(pretty).value_or({}), list);
}

TEST(RecentsReader, AcceptsObjectsAndArrays) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RecentSession> expected;
  };
  RecentSession with_texts = entry("1", 5, true);
  with_texts.alias = "a";
  with_texts.mac = "m";
  RecentSession flagged = entry("2", 18446744073709551615ull);
  flagged.saved_password = true;
  const Case cases[] = {
      {"empty", " [ ] ", {}},
      {"optional members absent", R"([{"device_id":"1","last_seen":5,"favorite":true}])",
       {entry("1", 5, true)}},
      {"optional members null",
       R"([{"device_id":"1","alias":null,"last_seen":5,"favorite":true,"mac":null}])",
       {entry("1", 5, true)}},
      {"all members, unknown ones skipped",
       R"([{"x":{"y":[1]},"device_id":"1","alias":"a","last_seen":5,"favorite":true,"mac":"m","saved_password":false,"X":1}])",
       {with_texts}},
      {"largest u64 and the flag", R"([{"device_id":"2","last_seen":18446744073709551615,"favorite":false,"saved_password":true}])",
       {flagged}},
      {"array of four", R"([["1",null,5,true]])", {entry("1", 5, true)}},
      {"array of six", R"([["1","a",5,true,"m",false]])", {with_texts}},
      {"mixed, duplicates kept",
       R"([["1",null,5,true],{"device_id":"1","last_seen":5,"favorite":true}])",
       {entry("1", 5, true), entry("1", 5, true)}},
  };
  for (const Case& c : cases) {
    const auto read = recents_from_json(c.text);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(RecentsReader, RefusesMalformedDocuments) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty file", "", "EOF while parsing a value"},
      {"object at the top", R"({"device_id":"1"})",
       "invalid type: map, expected a sequence"},
      {"byte-order mark", "\xEF\xBB\xBF[]", ""},
      {"truncated", R"([{"device_id":"1","last_seen":5,"favorite":true})", ""},
      {"missing favorite", R"([{"device_id":"1","last_seen":5}])", "missing field `favorite`"},
      {"missing device_id", R"([{"last_seen":5,"favorite":true}])",
       "missing field `device_id`"},
      {"negative last_seen", R"([{"device_id":"1","last_seen":-1,"favorite":true}])",
       "invalid value: integer `-1`, expected u64"},
      {"fractional last_seen", R"([{"device_id":"1","last_seen":1.5,"favorite":true}])",
       "invalid type: floating point `1.5`, expected u64"},
      {"last_seen beyond u64",
       R"([{"device_id":"1","last_seen":18446744073709551616,"favorite":true}])",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"numeric device_id", R"([{"device_id":761709175,"last_seen":1,"favorite":true}])",
       "invalid type: integer `761709175`, expected a string"},
      {"duplicate member",
       R"([{"device_id":"1","device_id":"2","last_seen":1,"favorite":true}])",
       "duplicate field `device_id`"},
      {"bad alias", R"([{"device_id":"1","alias":5,"last_seen":1,"favorite":true}])",
       "invalid type: integer `5`, expected a string"},
      {"null favorite", R"([{"device_id":"1","last_seen":1,"favorite":null}])",
       "invalid type: null, expected a boolean"},
      {"short array", R"([["1",null,5]])",
       "invalid length 3, expected struct RecentSession with 6 elements"},
      {"long array", R"([["1",null,5,true,null,false,1]])",
       "invalid length 7, expected fewer elements in array"},
      {"text element", R"(["1"])", "invalid type: string \"1\", expected struct RecentSession"},
      {"one bad element among good ones",
       R"([{"device_id":"1","last_seen":1,"favorite":true},{"device_id":"2","last_seen":1}])",
       "missing field `favorite`"},
      {"trailing text", "[] x", "trailing characters"},
      {"NUL after the list", "[]\0[1]"s, "NUL byte in the JSON text"},
      {"invalid UTF-8", "[{\"device_id\":\"\x80\",\"last_seen\":1,\"favorite\":true}]", ""},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'),
       "invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) {
    const auto read = recents_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(read.error().message, c.error) << c.name;
    }
  }
}

class RecentsStore : public ::testing::Test {
 protected:
  TestDir dir;
};

TEST_F(RecentsStore, MissingOrMalformedFileReadsEmpty) {
  EXPECT_TRUE(load_recents(dir.path()).empty());
  EXPECT_TRUE(load_recents(dir / "missing").empty());
  for (const char* bytes : {"", "{}", R"([{"device_id":"1","last_seen":-1,"favorite":true}])",
                            R"([{"device_id":"1","last_seen":1}])", "\xEF\xBB\xBF[]"}) {
    dir.write("recents.json", bytes);
    EXPECT_TRUE(load_recents(dir.path()).empty()) << bytes;
    EXPECT_EQ(dir.read("recents.json"), bytes);
  }
}

TEST_F(RecentsStore, SaveAndLoadKeepOrderAndFlags) {
  ASSERT_TRUE(save_recents(dir / "new", {}).ok());
  std::vector<RecentSession> list{entry("3", 1), entry("1", 9, true), entry("2", 5)};
  list[0].saved_password = true;  // stored as given; only annotation recomputes it
  ASSERT_TRUE(save_recents(dir.path(), list).ok());
  EXPECT_FALSE(dir.exists("recents.json.tmp"));
  EXPECT_EQ(load_recents(dir.path()), list);
}

TEST_F(RecentsStore, AnnotateSortsNewestFirstStablyAndFlagsSavedPasswords) {
  std::vector<RecentSession> list{entry("a", 5), entry("b", 0), entry("c", 9), entry("d", 5),
                                  entry("a", 7)};
  list[1].saved_password = true;
  // Without an access store every flag is false, even ones the file said true.
  auto annotated = annotate_recents(dir.path(), list);
  std::vector<std::string> order;
  for (const auto& e : annotated) {
    order.push_back(e.device_id + std::to_string(e.last_seen));
    EXPECT_FALSE(e.saved_password);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c9", "a7", "a5", "d5", "b0"}));

  AccessStore store;
  store.passwords["a"] = "sealed";
  ASSERT_TRUE(save_access_store(dir.path(), store).ok());
  annotated = annotate_recents(dir.path(), list);
  for (const auto& e : annotated) {
    EXPECT_EQ(e.saved_password, e.device_id == "a") << e.device_id;
  }
}

TEST_F(RecentsStore, AnnotateIsStableForLongLists) {
  std::vector<RecentSession> list;
  for (int i = 0; i < 200; ++i) list.push_back(entry(std::to_string(i), static_cast<std::uint64_t>(i % 7)));
  const auto annotated = annotate_recents(dir.path(), list);
  ASSERT_EQ(annotated.size(), list.size());
  for (std::size_t i = 1; i < annotated.size(); ++i) {
    const auto& a = annotated[i - 1];
    const auto& b = annotated[i];
    ASSERT_GE(a.last_seen, b.last_seen);
    if (a.last_seen == b.last_seen) {
      ASSERT_LT(std::stoi(a.device_id), std::stoi(b.device_id));
    }
  }
}

TEST(RecentsLookup, FindsTheFirstExactMatch) {
  RecentSession first = entry("761709175", 1);
  first.alias = "first";
  const std::vector<RecentSession> list{entry("1", 2), first, entry("761709175", 3)};
  const auto found = find_recent(list, "761709175");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->alias, "first");
  EXPECT_FALSE(find_recent(list, "761 709 175").has_value());
  EXPECT_FALSE(find_recent(list, "76170917").has_value());
  EXPECT_FALSE(find_recent({}, "1").has_value());
}

TEST(RecentsClock, ReadsTheSystemClockInSeconds) {
  const auto now = unix_now_secs();
  EXPECT_GT(now, 1600000000u);  // any date this code runs at is past September 2020
  EXPECT_LE(now, unix_now_secs());
}

TEST_F(RecentsStore, RememberDeviceMacUpdatesOnlyOnChange) {
  RecordingSink sink;
  const std::vector<RecentSession> list{entry("1", 1), entry("2", 2), entry("2", 3)};
  ASSERT_TRUE(save_recents(dir.path(), list).ok());

  remember_device_mac(dir.path(), "9", "AA", sink);  // not listed
  EXPECT_TRUE(sink.events.empty());
  EXPECT_EQ(load_recents(dir.path()), list);

  remember_device_mac(dir.path(), "2", "aa:bb", sink);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0], (std::pair<std::string, std::string>{"recents-changed", "null"}));
  auto stored = load_recents(dir.path());
  EXPECT_EQ(stored[1].mac, "aa:bb");
  EXPECT_FALSE(stored[2].mac.has_value());  // only the first match

  const std::string before = dir.read("recents.json");
  remember_device_mac(dir.path(), "2", "aa:bb", sink);  // same MAC: nothing
  EXPECT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(dir.read("recents.json"), before);

  remember_device_mac(dir.path(), "2", "AA:BB", sink);  // letter case differs: a change
  EXPECT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(load_recents(dir.path())[1].mac, "AA:BB");

  remember_device_mac(dir.path(), "2 ", "x", sink);  // IDs match byte for byte only
  EXPECT_EQ(sink.events.size(), 2u);
}

TEST_F(RecentsStore, RememberDeviceMacEmitsEvenWhenTheSaveFails) {
  RecordingSink sink;
  ASSERT_TRUE(save_recents(dir.path(), {entry("1", 1)}).ok());
  std::filesystem::create_directories(dir / "recents.json.tmp" / "x");
  remember_device_mac(dir.path(), "1", "m", sink);
  EXPECT_EQ(sink.events.size(), 1u);
  EXPECT_FALSE(load_recents(dir.path())[0].mac.has_value());
}

}  // namespace
}  // namespace zr::settings
