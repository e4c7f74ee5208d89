/*
 * Pins the exact bytes the page receives: a status as compact JSON text, a frame as a fixed-size
 * binary header with the picture behind it, and random tokens as lowercase hex.
 */
#include "zr/bridge/page_messages.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zr::bridge {
namespace {

TEST(PageMessages, StatusMessageIsCompactAndSorted) {
  struct Case {
    std::string state, message, text;
  };
  // Keys come out in alphabetical order, UTF-8 text stays unescaped, and an invalid byte such as
  // 0xFF turns into U+FFFD (EF BF BD) instead of failing the message.
  const std::vector<Case> cases = {
      {"waiting", "Aguardando o outro lado…", R"({"message":"Aguardando o outro lado…","state":"waiting","t":"status"})"},
      {"ended", "Sem resposta do outro lado.", R"({"message":"Sem resposta do outro lado.","state":"ended","t":"status"})"},
      {"ended", "a\"b\\c\n", R"({"message":"a\"b\\c\n","state":"ended","t":"status"})"},
      {"connected", "", R"({"message":"","state":"connected","t":"status"})"},
      {"ended", "bad \xff", "{\"message\":\"bad \xEF\xBF\xBD\",\"state\":\"ended\",\"t\":\"status\"}"},
  };
  for (const auto& c : cases) {
    const PageMessage m = status_message(c.state, c.message);
    EXPECT_TRUE(m.is_text());
    EXPECT_EQ(m.data, c.text);
  }
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(PageMessages, FrameMessageHeaderThenJpeg) {
  // After the two leading bytes come five little-endian 32-bit numbers, so 128 is written 80 00 00
  // 00 and the JPEG starts at byte 22.
  protocol::host::Frame region{0, 128, 0, 64, 64, false, Bytes{0xFF, 0xD8, 0xFF, 0xD9}};
  PageMessage m = frame_message(region);
  EXPECT_FALSE(m.is_text());
  EXPECT_EQ(m.data, bytes({2, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0,
                           0xFF, 0xD8, 0xFF, 0xD9}));

  // With no picture the message is the header alone. The flag makes the second byte 1, and 1920
  // (0x0780) is written 80 07 00 00.
  protocol::host::Frame key{0x01020304, 0xA0B0C0D0, 7, 1920, 1080, true, {}};
  m = frame_message(key);
  ASSERT_EQ(m.data.size(), kFrameHeaderSize);
  EXPECT_EQ(m.data, bytes({2, 1, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 7, 0, 0, 0, 0x80, 7, 0, 0, 0x38, 4, 0, 0}));
}

TEST(PageMessages, RandomHexToken) {
  // The argument counts random bytes, not digits: 16 gives 32 characters, 3 gives 6.
  EXPECT_EQ(random_hex_token(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string token = random_hex_token(16);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_TRUE(is_lower_hex(token, 32)) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(random_hex_token(3).size(), 6u);
}

}  // namespace
}  // namespace zr::bridge
