#include "zr/protocol/host_msg.hpp"

#include <string>

#include <gtest/gtest.h>

#include "hex.hpp"

namespace zr::protocol {
namespace {

using testing::concat;
using testing::hex;
using testing::spaced_hex;

constexpr const char* kDefaultPermissions = "01 01 01 00 00 00 00 00 00 01 00";

host::Ready ready_with_monitors() {
  host::Ready ready;
  ready.monitors = {
      MonitorInfo{0, "A", -1920, 0, 1920, 1080, false},
      MonitorInfo{1, "\\\\.\\DISPLAY2", 0, 0, 2560, 1440, true},
  };
  ready.active = 1;
  ready.permissions.record = true;
  ready.permissions.view = false;
  ready.host_alias = "Escritório";
  ready.host_mac = "AA:BB:CC:DD:EE:FF";
  return ready;
}

struct ExactCase {
  const char* name;
  HostMsg msg;
  std::string bytes;
};

TEST(HostMsg, EncodesToTheDocumentedBytes) {
  const ExactCase cases[] = {
      {"AuthRequired", host::AuthRequired{}, "00 00 00 00"},
      {"AuthResult ok", host::AuthResult{true}, "01 00 00 00 01"},
      {"AuthResult refused", host::AuthResult{false}, "01 00 00 00 00"},
      {"Ready empty", host::Ready{},
       std::string("02 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 ") + kDefaultPermissions + " 00 00"},
      {"Ready alias", host::Ready{{}, 7, {}, "é", std::nullopt},
       std::string("02 00 00 00  00 00 00 00 00 00 00 00  07 00 00 00 ") + kDefaultPermissions +
           " 01 02 00 00 00 00 00 00 00 C3 A9  00"},
      {"Ready one monitor", host::Ready{{MonitorInfo{3, "A", -1, 2, 640, 480, true}}, 3, {}, {}, {}},
       std::string("02 00 00 00  01 00 00 00 00 00 00 00"
                   "  03 00 00 00  01 00 00 00 00 00 00 00 41  FF FF FF FF  02 00 00 00"
                   "  80 02 00 00  E0 01 00 00  01"
                   "  03 00 00 00 ") +
           kDefaultPermissions + " 00 00"},
      {"Frame empty", host::Frame{1, 2, 3, 4, 5, true, {}},
       "03 00 00 00  01 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00  05 00 00 00  01"
       "  00 00 00 00 00 00 00 00"},
      {"Frame jpeg", host::Frame{0, 0, 0, 16, 16, false, {0xFF, 0xD8}},
       "03 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  10 00 00 00  10 00 00 00  00"
       "  02 00 00 00 00 00 00 00  FF D8"},
      {"Cursor -1 2 shown", host::Cursor{-1, 2, true}, "04 00 00 00 FF FF FF FF 02 00 00 00 01"},
      {"Clipboard", host::Clipboard{"hi"}, "05 00 00 00  02 00 00 00 00 00 00 00  68 69"},
      {"End empty", host::End{""}, "06 00 00 00  00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    const Bytes expected = hex(c.bytes);
    const Bytes bytes = encode_compact(c.msg);
    EXPECT_EQ(spaced_hex(bytes), spaced_hex(expected)) << c.name;
    EXPECT_EQ(host_msg_compact_size(c.msg), expected.size()) << c.name;
    auto read = host_msg_from_compact(expected);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    EXPECT_EQ(read.value(), c.msg) << c.name;
  }
}

TEST(HostMsg, DocumentedSizes) {
  EXPECT_EQ(encode_compact(host::Ready{}).size(), 29u);
  EXPECT_EQ(encode_compact(host::Frame{}).size(), 33u);
  EXPECT_EQ(encode_compact(host::Cursor{}).size(), 13u);
  host::Ready ready;
  for (std::uint32_t i = 1; i <= 3; ++i) {
    ready.monitors.push_back(MonitorInfo{i, "A", 0, 0, 1, 1, false});
    EXPECT_EQ(encode_compact(ready).size(), 29u + 30u * i);
  }
  EXPECT_EQ(encode_compact(host::End{"abc"}).size(), 15u);
  EXPECT_EQ(encode_compact(host::Frame{0, 0, 0, 0, 0, false, Bytes(100)}).size(), 133u);
}

TEST(HostMsg, EveryVariantRoundTrips) {
  const HostMsg messages[] = {
      host::AuthRequired{},
      host::AuthResult{true},
      ready_with_monitors(),
      host::Frame{UINT32_MAX, 10, 20, 30, 40, true, Bytes(3000, 0x5A)},
      host::Cursor{INT32_MIN, INT32_MAX, false},
      host::Clipboard{"linha 1\nlinha 2 ✓"},
      host::End{"O outro lado encerrou a sessão."},
  };
  for (const auto& msg : messages) {
    const Bytes bytes = encode_compact(msg);
    EXPECT_EQ(bytes.size(), host_msg_compact_size(msg)) << msg.index();
    EXPECT_EQ(bytes.capacity(), bytes.size()) << "one exact allocation, variant " << msg.index();
    auto read = host_msg_from_compact(bytes);
    ASSERT_TRUE(read.ok()) << msg.index() << ": " << read.error().message;
    EXPECT_EQ(read.value(), msg) << msg.index();
    // Extra bytes after a complete message are ignored.
    auto padded = host_msg_from_compact(concat(bytes, hex("00 01 02")));
    ASSERT_TRUE(padded.ok()) << msg.index();
    EXPECT_EQ(padded.value(), msg);
  }
}

TEST(HostMsg, TruncationOutsideTextsIsUnexpectedEnd) {
  // Cuts that land inside a text's bytes are "io error: " (below); these samples have none.
  host::Ready ready;
  ready.monitors = {MonitorInfo{1, "", 0, 0, 10, 10, true}, MonitorInfo{2, "", 10, 0, 10, 10, false}};
  const HostMsg messages[] = {
      host::AuthResult{true},
      ready,
      host::Frame{1, 2, 3, 4, 5, false, Bytes(20, 0xEE)},
      host::Cursor{-1, 2, true},
  };
  for (const auto& msg : messages) {
    const Bytes bytes = encode_compact(msg);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      auto read = host_msg_from_compact(ByteView(bytes).first(length));
      ASSERT_FALSE(read.ok()) << msg.index() << " cut at " << length;
      EXPECT_EQ(read.error().message, "io error: unexpected end of file") << msg.index() << " cut at " << length;
    }
  }
}

struct ErrorCase {
  const char* name;
  std::string bytes;
  std::string error;
};

TEST(HostMsg, RefusesBadInput) {
  const std::string ready_head = "02 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 ";
  const ErrorCase cases[] = {
      {"empty", "", "io error: unexpected end of file"},
      {"index 7", "07 00 00 00", "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {"index 7 with fields", "07 00 00 00 01 01 01",
       "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {"index 256", "00 01 00 00", "invalid value: integer `256`, expected variant index 0 <= i < 7"},
      {"AuthResult 2", "01 00 00 00 02", "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"Cursor visible 2", "04 00 00 00 FF FF FF FF 02 00 00 00 02",
       "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"Frame keyframe 9", "03 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  09",
       "invalid u8 while decoding bool, expected 0 or 1, found 9"},
      {"Frame jpeg past end",
       "03 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00"
       "  05 00 00 00 00 00 00 00  FF D8",
       "io error: unexpected end of file"},
      {"Ready permission 2", ready_head + "01 01 01 00 00 02 00 00 00 01 00 00 00",
       "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"Ready short permissions", ready_head + "01 01 01 00 00", "io error: unexpected end of file"},
      {"Ready alias tag 2", ready_head + kDefaultPermissions + " 02 00", "tag for enum is not valid, found 2"},
      {"Ready mac tag 5", ready_head + kDefaultPermissions + " 00 05", "tag for enum is not valid, found 5"},
      {"Ready alias past end", ready_head + kDefaultPermissions + " 01 04 00 00 00 00 00 00 00 61 62",
       "io error: "},
      {"Ready alias not utf8", ready_head + kDefaultPermissions + " 01 02 00 00 00 00 00 00 00 C3 28 00",
       "string is not valid utf8: invalid UTF-8 sequence at index 0"},
      {"Ready monitor name past end",
       "02 00 00 00  01 00 00 00 00 00 00 00  00 00 00 00  09 00 00 00 00 00 00 00 41", "io error: "},
      {"Ready monitor primary 3",
       "02 00 00 00  01 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00"
       "  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  03",
       "invalid u8 while decoding bool, expected 0 or 1, found 3"},
      {"Clipboard past end", "05 00 00 00  0A 00 00 00 00 00 00 00  61 62 63", "io error: "},
      {"Clipboard short length", "05 00 00 00  0A 00 00", "io error: unexpected end of file"},
      {"End not utf8", "06 00 00 00  01 00 00 00 00 00 00 00  FF",
       "string is not valid utf8: invalid UTF-8 sequence at index 0"},
  };
  for (const auto& c : cases) {
    auto read = host_msg_from_compact(hex(c.bytes));
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

TEST(HostMsg, ReadyCountBeyondTheMonitorsIsUnexpectedEnd) {
  host::Ready ready;
  ready.monitors = {MonitorInfo{0, "A", 0, 0, 1, 1, true}, MonitorInfo{1, "B", 1, 0, 1, 1, false}};
  Bytes bytes = encode_compact(ready);
  bytes[4] = 3;  // announce three monitors; the input ends after the second one's fields
  bytes.resize(4 + 8 + 2 * 30);
  auto read = host_msg_from_compact(bytes);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "io error: unexpected end of file");

  // 2^40 monitors announced, one present: ends at the input, with no giant reservation.
  Bytes huge = encode_compact(host::Ready{{MonitorInfo{0, "A", 0, 0, 1, 1, true}}, 0, {}, {}, {}});
  huge[4] = 0;
  huge[9] = 1;  // count = 2^40
  huge.resize(4 + 8 + 30);
  read = host_msg_from_compact(huge);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "io error: unexpected end of file");
}

TEST(HostMsg, IndexSixWithTextIsEnd) {
  auto read = host_msg_from_compact(hex("06 00 00 00  03 00 00 00 00 00 00 00  66 69 6D  AA BB"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), HostMsg(host::End{"fim"}));
}

}  // namespace
}  // namespace zr::protocol
