/*
 * Checks the byte format of a handover message in both directions: what encode_handover writes or
 * refuses, and which headers and bodies the decoders reject. A message is "ZRS1" and a body
 * length, then a body holding a string count and length-prefixed strings, with the folder first.
 * The round trip goes through a local decode that joins the header and body steps as a receiver
 * must.
 */
#include "handover_message.hpp"

#include <gtest/gtest.h>

namespace zr::framework::single_instance {
namespace {

// Most significant byte first, so u32(16) gives 00 00 00 10; spelled out here so the expected
// bytes do not come from the encoder under test.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

Result<Handover> decode(const std::string& message) {
  auto length = decode_handover_header(message.substr(0, kHandoverHeaderSize));
  if (!length) return fail(length.error());
  // The exact match rejects both missing and extra bytes, and keeps the substr below from starting
  // past the end of the message.
  if (message.size() != kHandoverHeaderSize + *length) return fail("comprimento");
  return decode_handover_body(std::string_view(message).substr(kHandoverHeaderSize));
}

TEST(HandoverMessage, RoundTrips) {
  const Handover cases[] = {
      {"/home/ana", {}},
      {"", {"--minimized"}},
      {"/tmp/pasta com espaço", {"--minimized", "", "ação", std::string(1000, 'x')}},
  };
  for (const Handover& handover : cases) {
    auto message = encode_handover(handover);
    ASSERT_TRUE(message);
    auto back = decode(message.value());
    ASSERT_TRUE(back) << back.error().describe();
    EXPECT_EQ(back.value(), handover);
  }
}

TEST(HandoverMessage, TheLayoutIsFixed) {
  auto message = encode_handover(Handover{"/d", {"-m"}});
  ASSERT_TRUE(message);
  // The body length 16 is the count (4) plus two strings of 4 + 2 bytes each; the count of 2
  // includes the folder.
  EXPECT_EQ(message.value(), "ZRS1" + u32(16) + u32(2) + u32(2) + "/d" + u32(2) + "-m");
}

TEST(HandoverMessage, EncodingRefusesWhatCannotTravel) {
  // The explicit length 3 keeps the NUL inside the string; a plain literal would end at "a".
  EXPECT_FALSE(encode_handover(Handover{"/", {std::string("a\0b", 3)}}));
  EXPECT_FALSE(encode_handover(Handover{std::string("/\0", 2), {}}));
  // The argument alone fills the body limit, so the count and length fields push it over.
  EXPECT_FALSE(encode_handover(Handover{"/", {std::string(kMaxHandoverBody, 'x')}}));
  EXPECT_FALSE(encode_handover(Handover{"/", std::vector<std::string>(kMaxHandoverStrings, "a")}));
  // The folder takes one of the string slots, which leaves room for one argument fewer than the
  // limit.
  EXPECT_TRUE(encode_handover(Handover{"/", std::vector<std::string>(kMaxHandoverStrings - 1, "a")}));
}

TEST(HandoverMessage, HeadersOutsideTheFormatAreRefused) {
  const std::string cases[] = {
      "ZRS2" + u32(0),
      "zrs1" + u32(0),
      "ZRS1" + u32(kMaxHandoverBody + 1),
      "ZRS1" + u32(0xffffffffu),
      "ZRS1",
      "",
  };
  for (const std::string& header : cases) EXPECT_FALSE(decode_handover_header(header)) << header.size();
  // The limit itself is still accepted; one more byte is refused above.
  EXPECT_TRUE(decode_handover_header("ZRS1" + u32(kMaxHandoverBody)));
}

TEST(HandoverMessage, BodiesOutsideTheFormatAreRefused) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no strings", u32(0)},
      {"count too large", u32(kMaxHandoverStrings + 1)},
      {"count without strings", u32(2) + u32(1) + "/"},
      {"string past the end", u32(1) + u32(5) + "/ab"},
      {"short length field", u32(1) + "\x00\x00"},
      {"bytes after the strings", u32(1) + u32(1) + "/" + "x"},
      {"NUL in the folder", u32(1) + u32(3) + std::string("/\0a", 3)},
      {"NUL in an argument", u32(2) + u32(1) + "/" + u32(2) + std::string("\0a", 2)},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_handover_body(c.body)) << c.name;
}

}  // namespace
}  // namespace zr::framework::single_instance
