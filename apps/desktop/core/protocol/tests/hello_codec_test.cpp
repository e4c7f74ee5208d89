#include "zr/protocol/hello_codec.hpp"

#include <gtest/gtest.h>

#include "hex.hpp"

namespace zr::protocol {
namespace {

using testing::concat;
using testing::hex;

Hello sample_hello(std::size_t signature_length) {
  Hello hello;
  for (std::size_t i = 0; i < hello.eph_pub.size(); ++i) hello.eph_pub[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 0; i < signature_length; ++i) hello.signature.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return hello;
}

TEST(HelloCodec, SixtyFourByteSignatureIs104Bytes) {
  const Hello hello = sample_hello(64);
  const Bytes bytes = encode_compact(hello);
  ASSERT_EQ(bytes.size(), 104u);
  EXPECT_EQ(hello_compact_size(hello), 104u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 32), Bytes(hello.eph_pub.begin(), hello.eph_pub.end()));
  EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 40), hex("40 00 00 00 00 00 00 00"));
  EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.end()), hello.signature);
  EXPECT_EQ(hello_from_compact(bytes).value(), hello);
}

TEST(HelloCodec, EmptySignatureReadsBack) {
  const Hello hello = sample_hello(0);
  const Bytes bytes = encode_compact(hello);
  ASSERT_EQ(bytes.size(), 40u);
  auto read = hello_from_compact(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), hello);
  EXPECT_TRUE(read->signature.empty());
}

TEST(HelloCodec, TrailingBytesAreIgnored) {
  const Hello hello = sample_hello(64);
  const Bytes bytes = concat(encode_compact(hello), hex("01 02 03"));
  EXPECT_EQ(hello_from_compact(bytes).value(), hello);
}

TEST(HelloCodec, EveryTruncationIsUnexpectedEnd) {
  const Bytes bytes = encode_compact(sample_hello(64));
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    auto read = hello_from_compact(ByteView(bytes).first(length));
    ASSERT_FALSE(read.ok()) << length;
    EXPECT_EQ(read.error().message, "io error: unexpected end of file") << length;
  }
}

TEST(HelloCodec, WriteAppendsToTheBuffer) {
  const Hello hello = sample_hello(3);
  Bytes out = hex("EE");
  CompactWriter writer(out);
  hello_write_compact(hello, writer);
  EXPECT_EQ(out, concat(hex("EE"), encode_compact(hello)));
}

}  // namespace
}  // namespace zr::protocol
