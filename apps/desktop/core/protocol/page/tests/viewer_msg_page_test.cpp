#include "zr/protocol/page/viewer_msg_page.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zr::protocol {
namespace {

using namespace std::string_literals;

struct ReadCase {
  std::string text;
  std::optional<ViewerMsg> expected;  // nothing: the read must fail
};

std::string nested(int levels) {
  // {"Auth":{"password":"x","t":[[...]]}}: the outer object and the field object are two levels.
  std::string inner(levels - 2, '[');
  inner += std::string(levels - 2, ']');
  return R"({"Auth":{"password":"x","t":)" + inner + "}}";
}

TEST(ViewerMsgPage, ReadsOrRefusesEachText) {
  const std::vector<ReadCase> cases = {
      // the page's own texts
      {R"({"MouseButton":{"button":0,"down":true,"x":412,"y":96}})", viewer::MouseButton{0, true, 412, 96}},
      {R"({"Wheel":{"dx":0,"dy":120,"x":412,"y":96}})", viewer::Wheel{0, 120, 412, 96}},
      {R"({"Key":{"code":"KeyA","down":false}})", viewer::Key{"KeyA", false}},
      {R"({"SwitchMonitor":{"id":1}})", viewer::SwitchMonitor{1}},
      {R"({"Quality":{"value":70}})", viewer::Quality{70}},
      {R"("Keyframe")", viewer::Keyframe{}},
      {R"("End")", viewer::End{}},
      {R"({"Auth":{"password":"x"}})", viewer::Auth{"x"}},
      {R"({"Clipboard":{"text":"a\nb\u00e7\ud83d\ude00"}})", viewer::Clipboard{"a\nbç😀"}},
      // member order, white space and unknown members
      {R"({"MouseMove":{"y":7,"x":-3}})", viewer::MouseMove{-3, 7}},
      {" \t\r\n{ \"MouseMove\" : { \"x\" : -3 , \"y\" : 7 } } \n", viewer::MouseMove{-3, 7}},
      {R"({"MouseMove":{"x":-3,"y":7,"t":1}})", viewer::MouseMove{-3, 7}},
      {R"({"MouseMove":{"x":-3,"t":{"a":[1,{"b":null}],"a":2},"y":7}})", viewer::MouseMove{-3, 7}},
      {R"({"MouseMove":{"t":1,"t":2,"x":0,"y":0}})", viewer::MouseMove{0, 0}},  // repeated unknown key
      {"\"End\"\n", viewer::End{}},
      // integer ranges
      {R"({"MouseMove":{"x":-2147483648,"y":2147483647}})", viewer::MouseMove{INT32_MIN, INT32_MAX}},
      {R"({"MouseMove":{"x":-0,"y":0}})", viewer::MouseMove{0, 0}},
      {R"({"Quality":{"value":255}})", viewer::Quality{255}},
      {R"({"Quality":{"value":0}})", viewer::Quality{0}},
      {R"({"SwitchMonitor":{"id":4294967295}})", viewer::SwitchMonitor{4294967295u}},
      {R"({"MouseButton":{"button":255,"down":false,"x":0,"y":0}})", viewer::MouseButton{255, false, 0, 0}},
      {nested(127), viewer::Auth{"x"}},

      // refused: variant names
      {R"("keyframe")", std::nullopt},
      {R"("Auth")", std::nullopt},       // a variant with fields given bare
      {R"("MouseMove")", std::nullopt},
      {R"("Unknown")", std::nullopt},
      {R"({"mousemove":{"x":0,"y":0}})", std::nullopt},
      {R"({"Nope":{}})", std::nullopt},
      // refused: shape
      {R"({"SwitchMonitor":{"id":1},"Quality":{"value":1}})", std::nullopt},  // two members
      {R"({"Quality":{"value":1},"Quality":{"value":2}})", std::nullopt},     // the same member twice
      {R"({})", std::nullopt},
      {R"({"Keyframe":null})", std::nullopt},
      {R"({"End":{}})", std::nullopt},
      {R"({"MouseMove":[1,2]})", std::nullopt},  // positional fields are not accepted
      {R"({"MouseMove":null})", std::nullopt},
      {R"(["End"])", std::nullopt},
      {R"(7)", std::nullopt},
      {R"(null)", std::nullopt},
      // refused: fields
      {R"({"MouseMove":{"x":-3}})", std::nullopt},  // y missing
      {R"({"MouseMove":{"x":1,"x":2,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":1,"y":0,"y":0}})", std::nullopt},
      {R"({"Auth":{"password":"a","password":"b"}})", std::nullopt},
      {R"({"Auth":{"password":null}})", std::nullopt},
      {R"({"Auth":{"password":5}})", std::nullopt},
      {R"({"Key":{"code":"KeyA","down":1}})", std::nullopt},
      {R"({"Key":{"code":"KeyA","down":"true"}})", std::nullopt},
      // refused: numbers
      {R"({"MouseMove":{"x":1.5,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":3.0,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":1e2,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":2147483648,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":-2147483649,"y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":"1","y":0}})", std::nullopt},
      {R"({"MouseMove":{"x":99999999999999999999999,"y":0}})", std::nullopt},
      {R"({"MouseButton":{"button":256,"down":true,"x":0,"y":0}})", std::nullopt},
      {R"({"MouseButton":{"button":-1,"down":true,"x":0,"y":0}})", std::nullopt},
      {R"({"SwitchMonitor":{"id":-1}})", std::nullopt},
      {R"({"SwitchMonitor":{"id":4294967296}})", std::nullopt},
      {R"({"Quality":{"value":256}})", std::nullopt},
      // refused: text around the value
      {"\"End\"x", std::nullopt},
      {"\"End\" \"End\"", std::nullopt},
      {"\xEF\xBB\xBF\"End\"", std::nullopt},  // byte-order mark
      {"\f\"End\"", std::nullopt},            // form feed is not JSON white space
      {"\"End\"\0"s, std::nullopt},  // nlohmann alone stops at a NUL
      {"\"End\"\0x"s, std::nullopt},
      {"{\"Auth\":{\"password\":\"a\0b\"}}"s, std::nullopt},
      {"ping", std::nullopt},
      {"", std::nullopt},
      {R"({"Auth":{"password":"x"})", std::nullopt},  // unclosed
      {R"({"Auth":{"password":"\ud800"}})", std::nullopt},  // lone surrogate
      {"{\"Auth\":{\"password\":\"\xff\"}}", std::nullopt},  // invalid UTF-8
      {nested(128), std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = viewer_msg_from_json(c.text);
    if (c.expected) {
      ASSERT_TRUE(read.ok()) << c.text << " -> " << read.error();
      EXPECT_TRUE(*read == *c.expected) << c.text;
    } else {
      EXPECT_FALSE(read.ok()) << c.text;
    }
  }
}

TEST(ViewerMsgPage, ErrorTextsNameTheFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"MouseMove":{"x":-3}})", "missing field `y`"},
      {R"({"MouseMove":{"x":1,"x":2,"y":0}})", "duplicate field `x`"},
      {R"({"MouseMove":{"x":1.5,"y":0}})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"MouseMove":{"x":"1","y":0}})", "invalid type: string \"1\", expected i32"},
      {R"({"Quality":{"value":256}})", "invalid value: integer `256`, expected u8"},
      {R"({"SwitchMonitor":{"id":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"Key":{"code":null,"down":true}})", "invalid type: null, expected a string"},
      {R"({"Key":{"code":"a","down":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"("keyframe")", "unknown variant \"keyframe\""},
      {nested(128), "recursion limit exceeded"},
      {"\"End\"\0x"s, "invalid JSON: NUL byte"},
      {"\xEF\xBB\xBF\"End\"", "invalid JSON: byte-order mark"},
  };
  for (const auto& c : cases) {
    auto read = viewer_msg_from_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(ViewerMsgPage, VariantMatchIsExactAndInOrder) {
  const std::vector<std::string> names = {"Auth", "MouseMove", "MouseButton",   "Wheel",   "Key",
                                          "Clipboard", "SwitchMonitor", "Keyframe", "Quality", "End"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto match = viewer_msg_variant_match(names[i]);
    ASSERT_TRUE(match.ok()) << names[i];
    EXPECT_EQ(*match, i);
  }
  for (const std::string& bad : std::vector<std::string>{"auth", "END", "", "End ", "Keyframe\0"s}) {
    EXPECT_FALSE(viewer_msg_variant_match(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace zr::protocol
