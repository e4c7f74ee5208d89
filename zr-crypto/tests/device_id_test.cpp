/*
 * Pins down the text form of device IDs in three steps: deriving one from a public key, grouping
 * it for display, and cleaning up typed input. The derivation is checked against two fixed answers
 * and then for shape over many keys. Formatting and normalizing are table-driven and differ in
 * what they drop: the formatter keeps ASCII digits alone, while the normalizer removes white space
 * and leaves other bytes as they are.
 */
#include <gtest/gtest.h>

#include "zr/crypto/identity.hpp"

namespace zr::crypto {
namespace {

TEST(DeviceId, DerivesFromThePublicKey) {
  Key32 counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(device_id_from_key(Key32{}), "761709175");
  EXPECT_EQ(device_id_from_key(counting), "753591654");
}

TEST(DeviceId, AlwaysHasNineDigitsWithoutLeadingZero) {
  // Going past 255 makes the second key byte change too: i = 1999 gives key[0] = 0xcf and key[1] =
  // 0x07, so no two keys repeat.
  for (int i = 0; i < 2000; ++i) {
    Key32 key{};
    key[0] = static_cast<std::uint8_t>(i);
    key[1] = static_cast<std::uint8_t>(i >> 8);
    const std::string id = device_id_from_key(key);
    ASSERT_EQ(id.size(), 9u) << id;
    ASSERT_NE(id[0], '0') << id;
    ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  }
}

// Non-digits go before grouping, so "12a3-45 6" becomes 123456 and then "123 456". An already
// grouped ID therefore comes out unchanged.
TEST(DeviceId, FormatsInGroupsOfThreeFromTheRight) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"761709175", "761 709 175"},
      {"123456789", "123 456 789"},
      {"1234567890", "1 234 567 890"},
      {"1234", "1 234"},
      {"123", "123"},
      {"12", "12"},
      {"1", "1"},
      {"12a3-45 6", "123 456"},
      {"761 709 175", "761 709 175"},
      {"\xd9\xa1\xd9\xa2" "3", "3"},  // Arabic-Indic digits are not ASCII digits
      {"", ""},
      {"abc", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(format_device_id(input), expected) << input;
}

TEST(DeviceId, NormalizeRemovesEveryWhiteSpaceCodePoint) {
  using namespace std::string_literals;
  // The pairs own std::string values because the last row has an embedded NUL; the s suffix keeps
  // the bytes after it, where a plain literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {" 123 456\u00a0789\n", "123456789"},
      {"123-456-789", "123-456-789"},
      {"\t\n\v\f\r 1", "1"},
      {"1\u00852\u16803", "123"},
      {"\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a9", "9"},
      {"1\u20282\u20293\u202f4\u205f5\u30006", "123456"},
      // Not White_Space: zero-width space, Mongolian vowel separator, word joiner, BOM.
      {"1\u200b2\u180e3\u20604\ufeff", "1\u200b2\u180e3\u20604\ufeff"},
      {"abc", "abc"},
      {"", ""},
      // Invalid UTF-8 stays as it is; a complete white-space encoding after it still goes.
      {"1\xe2\xe2\x80\x80" "2", "1\xe2" "2"},
      {"\xc2\x20\xc2", "\xc2\xc2"},
      {"\xe2\x80", "\xe2\x80"},
      {"\x80\xa0", "\x80\xa0"},
      {"1\0 2"s, "1\0" "2"s},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_device_id(input), expected) << input;
}

}  // namespace
}  // namespace zr::crypto
