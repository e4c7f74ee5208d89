#include "zr/protocol/signal/strict_json.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

using namespace std::string_literals;

std::string nested(int levels) {
  // levels = depth of the innermost container; the outer object is level 1.
  std::string text = "{\"a\":";
  for (int i = 1; i < levels; ++i) text += "[";
  text += "0";
  for (int i = 1; i < levels; ++i) text += "]";
  return text + "}";
}

TEST(StrictJson, AcceptsAndRefuses) {
  struct Case { std::string text; bool ok; };
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{} \t\r\n", true},
      {"{}x", false},
      {"{}\0"s, false},
      {"{\"a\":1}\0garbage"s, false},
      {"{\"a\":\"x\0y\"}"s, false},
      {"{}{}", false},
      {"\xef\xbb\xbf{}", false},
      {"{\"a\":1,\"a\":2}", false},
      {"{\"o\":{\"a\":1,\"a\":1}}", false},
      {"[{\"a\":1},{\"a\":1}]", true},  // same key in sibling objects is fine
      {"{\"a\":\"\xff\"}", false},       // invalid UTF-8 in a string
      {"{\"a\":\"\\ud800\"}", false},   // lone surrogate
      {"{/*c*/}", false},
      {"\f{}", false},
      {"", false},
      {"{\"a\":01}", false},
      {nested(127), true},
      {nested(128), false},
  };
  for (const auto& c : cases) {
    auto result = parse_strict_json(c.text);
    EXPECT_EQ(result.ok(), c.ok) << c.text.substr(0, 40) << (result ? "" : " -> " + result.error());
  }
}

TEST(StrictJson, KeepsNumberKinds) {
  auto value = parse_strict_json(R"({"u":3,"i":-3,"f":3.0,"e":3e0,"big":18446744073709551616})");
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_TRUE((*value)["i"].is_number_integer());
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_TRUE((*value)["e"].is_number_float());
  EXPECT_TRUE((*value)["big"].is_number_float());
}

TEST(StrictJson, VeryDeepInputFailsWithoutRecursing) {
  std::string text(200000, '[');
  EXPECT_FALSE(parse_strict_json(text).ok());
}

}  // namespace
}  // namespace zr::protocol
