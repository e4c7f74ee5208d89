#include "zr/protocol/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

TEST(Utf8Fault, AcceptsWellFormedText) {
  for (const char* text : {"", "KeyA", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                           "\xED\x9F\xBF", "a\0b"}) {
    EXPECT_EQ(utf8_fault(text), std::nullopt) << text;
  }
  EXPECT_EQ(utf8_fault(std::string("a\0b", 3)), std::nullopt);
}

TEST(Utf8Fault, NamesTheFaultAndWhereItStarts) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const Case cases[] = {
      {"\xC3\x28", "invalid UTF-8 sequence at index 0"},
      {"ab\xFF", "invalid UTF-8 sequence at index 2"},
      {"\x80", "invalid UTF-8 sequence at index 0"},            // lone continuation byte
      {"\xC0\xAF", "invalid UTF-8 sequence at index 0"},        // overlong
      {"\xE0\x80\xAF", "invalid UTF-8 sequence at index 0"},    // overlong
      {"\xED\xA0\x80", "invalid UTF-8 sequence at index 0"},    // surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8 sequence at index 0"},// above U+10FFFF
      {"\xF5\x80\x80\x80", "invalid UTF-8 sequence at index 0"},
      {"x\xE2\x82", "incomplete UTF-8 sequence at index 1"},
      {"\xF0\x9F\x98", "incomplete UTF-8 sequence at index 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_fault(c.text), c.fault) << c.fault;
}

}  // namespace
}  // namespace zr::protocol
