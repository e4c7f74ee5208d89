#include "zr/base/base64.hpp"

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64::encode(as_bytes(plain)), coded);
    auto back = base64::decode(coded);
    ASSERT_TRUE(back.has_value()) << coded;
    EXPECT_EQ(to_string(*back), plain);
  }
}

TEST(Base64, ThirtyTwoBytesGiveFortyFourCharactersEndingInOnePad) {
  Bytes key(32, 0xab);
  const std::string text = base64::encode(key);
  EXPECT_EQ(text.size(), 44u);
  EXPECT_EQ(text.back(), '=');
  EXPECT_NE(text[42], '=');
  EXPECT_EQ(base64::decode(text)->size(), 32u);
}

TEST(Base64, RefusesEverythingThatIsNotCanonical) {
  const char* bad[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zm9=v",     // padding in the middle, bad length
      "Zm=v",      // padding in the middle
      " Zm9v",     // leading blank
      "Zm9v\n",    // trailing line feed
      "Zm9v====",  // padding where none is needed
      "Zh==",      // unused bits set
      "Zm9=",      // unused bits set (one pad)
      "Zm-v",      // URL-safe alphabet
      "Zm_v",
      "====",
      "Z===",
  };
  for (const char* text : bad) EXPECT_FALSE(base64::decode(text).has_value()) << text;
}

}  // namespace
}  // namespace zr
