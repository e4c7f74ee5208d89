#include "zr/protocol/strict_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zr::protocol {
namespace {

using namespace std::string_literals;

// Writes down every event as a short text: "{1", "[2", "k1 name", a scalar's dump, "}".
// Refuses when it sees the scalar `refuse_at`, to show that a refusal ends the reading.
class Recorder final : public JsonEvents {
 public:
  std::vector<std::string> events;
  std::string refuse_at;

  JsonRefusal scalar(nlohmann::json&& value) override {
    std::string text = value.dump();
    if (value.is_number_unsigned()) text += "u";
    if (value.is_number_integer() && !value.is_number_unsigned()) text += "i";
    if (value.is_number_float()) text += "f";
    events.push_back(text);
    if (!refuse_at.empty() && text == refuse_at) return "no " + text;
    return std::nullopt;
  }
  JsonRefusal open_object(std::size_t level) override {
    events.push_back("{" + std::to_string(level));
    return std::nullopt;
  }
  JsonRefusal open_array(std::size_t level) override {
    events.push_back("[" + std::to_string(level));
    return std::nullopt;
  }
  JsonRefusal key(std::size_t level, std::string&& name) override {
    events.push_back("k" + std::to_string(level) + " " + name);
    return std::nullopt;
  }
  void close() override { events.push_back("}"); }
};

std::string nested_arrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(StrictJsonReader, AcceptsOneValueAndNamesEachFault) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max_depth;
    std::optional<JsonFault> fault;  // nullopt: read
  };
  const std::size_t any = kUnlimitedJsonDepth;
  const Case cases[] = {
      {"object", R"({"a":[1,-2,3.5,"x",true,null]})", any, std::nullopt},
      {"scalar root", "5", any, std::nullopt},
      {"JSON white space around", " \t\r\n{} \t\r\n", any, std::nullopt},
      {"depth at the limit", nested_arrays(3), 3, std::nullopt},
      {"scalars below the deepest container", "[[1]]", 2, std::nullopt},
      {"no container allowed", "1", 0, std::nullopt},
      {"very deep, unlimited", nested_arrays(100000), any, std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", any, JsonFault::ByteOrderMark},
      {"NUL after the value", "{\"a\":1}\0garbage"s, any, JsonFault::NulByte},
      {"NUL as the last byte", "{}\0"s, any, JsonFault::NulByte},
      {"NUL inside a string", "[\"a\0b\"]"s, any, JsonFault::NulByte},
      {"NUL between tokens", "[1,\0 2]"s, any, JsonFault::NulByte},
      {"NUL alone", "\0"s, any, JsonFault::NulByte},
      {"one level too deep", nested_arrays(4), 3, JsonFault::TooDeep},
      {"container where none allowed", "[]", 0, JsonFault::TooDeep},
      {"100000 open brackets, limited", std::string(100000, '['), 127, JsonFault::TooDeep},
      {"100000 open brackets, unlimited", std::string(100000, '['), any, JsonFault::Truncated},
      {"empty text", "", any, JsonFault::Truncated},
      {"white space only", "  ", any, JsonFault::Truncated},
      {"unclosed object", R"({"a":1)", any, JsonFault::Truncated},
      {"unclosed string", R"(["a)", any, JsonFault::Truncated},
      {"second value", "{} {}", any, JsonFault::Trailing},
      {"stray text", "1 x", any, JsonFault::Trailing},
      {"byte-order mark after white space", " \xEF\xBB\xBF{}", any, JsonFault::Syntax},
      {"form feed", "\f{}", any, JsonFault::Syntax},
      {"comment", "{/*c*/}", any, JsonFault::Syntax},
      {"trailing comma", "[1,]", any, JsonFault::Syntax},
      {"leading zero", "[01]", any, JsonFault::Syntax},
      {"invalid UTF-8", "[\"\xff\"]", any, JsonFault::Syntax},
      {"lone surrogate", R"(["\ud800"])", any, JsonFault::Syntax},
      {"raw control character", "[\"\x01\"]", any, JsonFault::Syntax},
  };
  for (const Case& c : cases) {
    Recorder events;
    auto read = read_json(c.text, events, c.max_depth);
    if (!c.fault) {
      EXPECT_TRUE(read.ok()) << c.name << " -> " << (read ? "" : read.error().text);
      continue;
    }
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().fault, *c.fault) << c.name << " -> " << read.error().text;
    const std::string& text = read.error().text;
    EXPECT_FALSE(text.empty()) << c.name;
    EXPECT_EQ(text.find("line"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("column"), std::string::npos) << c.name << ": " << text;
    if (*c.fault == JsonFault::ByteOrderMark || *c.fault == JsonFault::NulByte) {
      EXPECT_TRUE(events.events.empty()) << c.name;  // refused before any parsing
    }
  }
}

TEST(StrictJsonReader, ReportsPartsInDocumentOrderWithRepeatedNames) {
  Recorder events;
  ASSERT_TRUE(read_json(R"({"b":1,"a":[-2,{"x":3.0}],"b":"t"})", events, 8).ok());
  const std::vector<std::string> expected = {
      "{1", "k1 b", "1u", "k1 a", "[2", "-2i", "{3", "k3 x",
      "3.0f", "}", "}", "k1 b", "\"t\"", "}"};
  EXPECT_EQ(events.events, expected);
}

TEST(StrictJsonReader, HandlerRefusalEndsTheReading) {
  Recorder events;
  events.refuse_at = "2u";
  auto read = read_json("[1,2,3,", events, 8);  // truncated too: the refusal comes first
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().fault, JsonFault::Refused);
  EXPECT_EQ(read.error().text, "no 2u");
  EXPECT_EQ(events.events, (std::vector<std::string>{"[1", "1u", "2u"}));
}

TEST(StrictJsonValue, BuildsTheValueAndAppliesTheKeyRule) {
  auto plain = read_json_value(R"({"a":1,"o":{"k":1,"k":[2]}})", 8);
  ASSERT_TRUE(plain.ok()) << plain.error().text;
  EXPECT_EQ(*plain, nlohmann::json::parse(R"({"a":1,"o":{"k":[2]}})"));  // the later one counts

  std::vector<std::string> seen;
  auto rule = [&seen](std::size_t level, const nlohmann::json& object,
                      const std::string& name) -> JsonRefusal {
    seen.push_back(std::to_string(level) + name + std::to_string(object.size()));
    if (name == "stop") return "stopped";
    return std::nullopt;
  };
  auto ruled = read_json_value(R"({"a":{"b":1,"c":2},"stop":0,"d":1})", 8, rule);
  ASSERT_FALSE(ruled.ok());
  EXPECT_EQ(ruled.error().fault, JsonFault::Refused);
  EXPECT_EQ(ruled.error().text, "stopped");
  EXPECT_EQ(seen, (std::vector<std::string>{"1a0", "2b0", "2c1", "1stop1"}));

  auto deep = read_json_value(nested_arrays(3), 2);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().fault, JsonFault::TooDeep);

  auto nul = read_json_value("{\"a\":1}\0garbage"s, 8);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().fault, JsonFault::NulByte);
}

TEST(StrictJsonValue, KeepsNumberKinds) {
  auto value = read_json_value(R"([3,-3,3.0,3e0,18446744073709551615,18446744073709551616])", 2);
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE((*value)[0].is_number_unsigned());
  EXPECT_TRUE((*value)[1].is_number_integer() && !(*value)[1].is_number_unsigned());
  EXPECT_TRUE((*value)[2].is_number_float());
  EXPECT_TRUE((*value)[3].is_number_float());
  EXPECT_TRUE((*value)[4].is_number_unsigned());
  EXPECT_TRUE((*value)[5].is_number_float());
}

}  // namespace
}  // namespace zr::protocol
