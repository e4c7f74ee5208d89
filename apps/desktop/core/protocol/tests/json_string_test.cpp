#include "zr/protocol/json_string.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

std::string str(std::string_view text) {
  std::string out;
  write_json_string(out, text);
  return out;
}

TEST(JsonString, Escapes) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"Jo\xc3\xa3o \xe2\x80\xa6 \xf0\x9f\x98\x80", "\"Jo\xc3\xa3o \xe2\x80\xa6 \xf0\x9f\x98\x80\""},
      // Broken UTF-8 is replaced, never copied: the text stays valid JSON.
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xc3", "\"\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zr::protocol
