#include "zr/protocol/compact_reader.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hex.hpp"
#include "zr/protocol/compact_writer.hpp"

namespace zr::protocol {
namespace {

using testing::hex;
using testing::spaced_hex;

constexpr const char* kEof = "io error: unexpected end of file";

// Runs one read and gives its error text, or "" when it succeeded.
using ReadOp = std::function<std::string(CompactReader&)>;

template <typename R>
std::string error_of(const R& result) {
  return result.ok() ? std::string() : result.error().message;
}

const ReadOp kU8 = [](CompactReader& r) { return error_of(r.u8()); };
const ReadOp kBool = [](CompactReader& r) { return error_of(r.boolean()); };
const ReadOp kU32 = [](CompactReader& r) { return error_of(r.u32()); };
const ReadOp kI32 = [](CompactReader& r) { return error_of(r.i32()); };
const ReadOp kU64 = [](CompactReader& r) { return error_of(r.u64()); };
const ReadOp kArray32 = [](CompactReader& r) { return error_of(r.array32()); };
const ReadOp kText = [](CompactReader& r) { return error_of(r.text()); };
const ReadOp kBytes = [](CompactReader& r) { return error_of(r.byte_sequence()); };
const ReadOp kOptText = [](CompactReader& r) { return error_of(r.optional_text()); };
const ReadOp kVariant7 = [](CompactReader& r) { return error_of(r.variant_index(7)); };
const ReadOp kListU32 = [](CompactReader& r) {
  return error_of(r.list<std::uint32_t>([](CompactReader& in) { return in.u32(); }));
};

struct ErrorCase {
  const char* name;
  std::string input;
  ReadOp op;
  std::string error;
};

TEST(CompactReader, FailuresCarryTheExactTexts) {
  const ErrorCase cases[] = {
      {"empty u8", "", kU8, kEof},
      {"empty bool", "", kBool, kEof},
      {"short u32", "01 02 03", kU32, kEof},
      {"short i32", "FF", kI32, kEof},
      {"short u64", "01 02 03 04 05 06 07", kU64, kEof},
      {"short array", std::string(31 * 2, '1'), kArray32, kEof},
      {"bool 2", "02", kBool, "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"bool 255", "FF", kBool, "invalid u8 while decoding bool, expected 0 or 1, found 255"},
      {"tag 2", "02", kOptText, "tag for enum is not valid, found 2"},
      {"tag missing", "", kOptText, kEof},
      {"present text missing", "01", kOptText, kEof},
      {"text length short", "0A 00 00 00 00 00 00", kText, kEof},
      {"text 10 with 3 left", "0A 00 00 00 00 00 00 00 61 62 63", kText, "io error: "},
      {"text huge length", "FF FF FF FF FF FF FF FF 61", kText, "io error: "},
      {"bytes 10 with 3 left", "0A 00 00 00 00 00 00 00 61 62 63", kBytes, kEof},
      {"bytes huge length", "FF FF FF FF FF FF FF FF", kBytes, kEof},
      {"variant 7 of 7", "07 00 00 00", kVariant7, "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {"variant max", "FF FF FF FF", kVariant7,
       "invalid value: integer `4294967295`, expected variant index 0 <= i < 7"},
      {"variant short", "06 00 00", kVariant7, kEof},
      {"list count short", "01 00 00", kListU32, kEof},
      {"list element short", "02 00 00 00 00 00 00 00 01 00 00 00 02 00", kListU32, kEof},
  };
  for (const auto& c : cases) {
    const Bytes input = hex(c.input);
    CompactReader reader(input);
    EXPECT_EQ(c.op(reader), c.error) << c.name;
  }
}

TEST(CompactReader, TextThatIsNotUtf8IsRefused) {
  for (const char* input : {"02 00 00 00 00 00 00 00 C3 28", "01 00 00 00 00 00 00 00 FF",
                            "03 00 00 00 00 00 00 00 ED A0 80" /* surrogate */}) {
    const Bytes bytes = hex(input);
    CompactReader reader(bytes);
    auto text = reader.text();
    ASSERT_FALSE(text.ok()) << input;
    EXPECT_EQ(text.error().message.rfind("string is not valid utf8: ", 0), 0u) << text.error().message;
    EXPECT_GT(text.error().message.size(), std::string("string is not valid utf8: ").size());
  }
}

TEST(CompactReader, ReadsEveryShapeAndLeavesTrailingBytes) {
  const Bytes input = hex(
      "07"                                   // u8
      "01"                                   // bool
      "FF FF FF FF"                          // i32 -1
      "2A 00 00 00"                          // u32 42
      "08 07 06 05 04 03 02 01"              // u64
      "02 00 00 00 00 00 00 00 C3 A9"        // "é"
      "03 00 00 00 00 00 00 00 00 FF 10"     // bytes
      "00"                                   // absent text
      "01 01 00 00 00 00 00 00 00 78"        // present "x"
      "01 00 00 00"                          // variant 1 of 2
      "EE");                                 // left over
  CompactReader r(input);
  EXPECT_EQ(r.u8().value(), 7);
  EXPECT_TRUE(r.boolean().value());
  EXPECT_EQ(r.i32().value(), -1);
  EXPECT_EQ(r.u32().value(), 42u);
  EXPECT_EQ(r.u64().value(), 0x0102030405060708ull);
  EXPECT_EQ(r.text().value(), "\xC3\xA9");
  EXPECT_EQ(r.byte_sequence().value(), (Bytes{0x00, 0xFF, 0x10}));
  EXPECT_EQ(r.optional_text().value(), std::nullopt);
  EXPECT_EQ(r.optional_text().value(), std::optional<std::string>("x"));
  EXPECT_EQ(r.variant_index(2).value(), 1u);
  EXPECT_EQ(r.remaining(), 1u);
}

TEST(CompactWriter, WritesTheDocumentedBytes) {
  struct Case {
    const char* name;
    std::function<void(CompactWriter&)> write;
    const char* bytes;
  };
  const Case cases[] = {
      {"text é", [](CompactWriter& w) { w.text("\xC3\xA9"); }, "02 00 00 00 00 00 00 00 C3 A9"},
      {"i32 -1", [](CompactWriter& w) { w.i32(-1); }, "FF FF FF FF"},
      {"i32 min", [](CompactWriter& w) { w.i32(INT32_MIN); }, "00 00 00 80"},
      {"u64", [](CompactWriter& w) { w.u64(0x0102030405060708ull); }, "08 07 06 05 04 03 02 01"},
      {"empty text", [](CompactWriter& w) { w.text(""); }, "00 00 00 00 00 00 00 00"},
      {"bools", [](CompactWriter& w) { w.boolean(true); w.boolean(false); }, "01 00"},
      {"tags", [](CompactWriter& w) { w.option_tag(true); w.option_tag(false); }, "01 00"},
      {"bytes", [](CompactWriter& w) { w.byte_sequence(Bytes{9}); }, "01 00 00 00 00 00 00 00 09"},
  };
  for (const auto& c : cases) {
    Bytes out;
    CompactWriter writer(out);
    c.write(writer);
    EXPECT_EQ(spaced_hex(out), spaced_hex(hex(c.bytes))) << c.name;
  }
}

TEST(CompactReader, HugeListCountReservesAtMostOneMebibyte) {
  // Count 2^40 and one element: the read must end at the input's end, not try to allocate
  // 2^40 elements (which would throw or exhaust memory).
  const Bytes input = hex("00 00 00 00 00 01 00 00  2A 00 00 00");
  CompactReader reader(input);
  auto list = reader.list<std::uint64_t>([](CompactReader& in) -> Result<std::uint64_t, DecodeError> {
    auto v = in.u32();
    if (!v.ok()) return fail(v.error());
    return std::uint64_t{v.value()};
  });
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().message, kEof);

  EXPECT_EQ(compact_reserve_count(1ull << 40, 8), kMaxCompactReserveBytes / 8);
  EXPECT_EQ(compact_reserve_count(1ull << 40, 56) * 56, kMaxCompactReserveBytes / 56 * 56);
  EXPECT_EQ(compact_reserve_count(3, 56), 3u);
  EXPECT_EQ(compact_reserve_count(~0ull, 1), kMaxCompactReserveBytes);
}

TEST(CompactReader, ReadsALongListAndALargeByteSequence) {
  // Beyond the reservation cap storage grows as the elements arrive.
  constexpr std::uint64_t kCount = kMaxCompactReserveBytes / 4 + 10;
  Bytes input;
  CompactWriter writer(input);
  writer.u64(kCount);
  for (std::uint64_t i = 0; i < kCount; ++i) writer.u32(static_cast<std::uint32_t>(i));
  const Bytes big(kMaxCompactReserveBytes + 5, 0xAB);
  writer.byte_sequence(big);

  CompactReader reader(input);
  auto list = reader.list<std::uint32_t>([](CompactReader& in) { return in.u32(); });
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), kCount);
  EXPECT_EQ(list->back(), kCount - 1);
  auto bytes = reader.byte_sequence();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), big);
  EXPECT_EQ(reader.remaining(), 0u);
}

}  // namespace
}  // namespace zr::protocol
