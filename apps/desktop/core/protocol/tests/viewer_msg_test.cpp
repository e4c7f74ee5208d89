#include "zr/protocol/viewer_msg.hpp"

#include <string>

#include <gtest/gtest.h>

#include "hex.hpp"

namespace zr::protocol {
namespace {

using testing::concat;
using testing::hex;
using testing::spaced_hex;

struct ExactCase {
  const char* name;
  ViewerMsg msg;
  const char* bytes;
};

TEST(ViewerMsg, EncodesToTheDocumentedBytes) {
  const ExactCase cases[] = {
      {"Auth", viewer::Auth{"pw"}, "00 00 00 00  02 00 00 00 00 00 00 00  70 77"},
      {"MouseMove", viewer::MouseMove{-1, 300}, "01 00 00 00  FF FF FF FF  2C 01 00 00"},
      {"MouseButton 2 down", viewer::MouseButton{2, true, 10, 20}, "02 00 00 00 02 01 0A 00 00 00 14 00 00 00"},
      {"Wheel", viewer::Wheel{0, -120, 5, 6}, "03 00 00 00  00 00 00 00  88 FF FF FF  05 00 00 00  06 00 00 00"},
      {"Key KeyA up", viewer::Key{"KeyA", false}, "04 00 00 00  04 00 00 00 00 00 00 00  4B 65 79 41  00"},
      {"Clipboard é", viewer::Clipboard{"\xC3\xA9"}, "05 00 00 00  02 00 00 00 00 00 00 00  C3 A9"},
      {"SwitchMonitor", viewer::SwitchMonitor{258}, "06 00 00 00  02 01 00 00"},
      {"Keyframe", viewer::Keyframe{}, "07 00 00 00"},
      {"Quality 70", viewer::Quality{70}, "08 00 00 00 46"},
      {"End", viewer::End{}, "09 00 00 00"},
  };
  for (const auto& c : cases) {
    const Bytes expected = hex(c.bytes);
    EXPECT_EQ(spaced_hex(encode_compact(c.msg)), spaced_hex(expected)) << c.name;
    EXPECT_EQ(viewer_msg_compact_size(c.msg), expected.size()) << c.name;
    auto read = viewer_msg_from_compact(expected);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    EXPECT_EQ(read.value(), c.msg) << c.name;
  }
}

TEST(ViewerMsg, EveryVariantRoundTripsWithTrailingBytesIgnored) {
  const ViewerMsg messages[] = {
      viewer::Auth{"senha secreta ✓"},
      viewer::MouseMove{INT32_MIN, INT32_MAX},
      viewer::MouseButton{200, false, -5, -6},
      viewer::Wheel{120, -240, 1, 2},
      viewer::Key{"ShiftLeft", true},
      viewer::Clipboard{std::string(5000, 'x')},
      viewer::SwitchMonitor{UINT32_MAX},
      viewer::Keyframe{},
      viewer::Quality{255},
      viewer::End{},
  };
  for (const auto& msg : messages) {
    const Bytes bytes = encode_compact(msg);
    EXPECT_EQ(bytes.size(), viewer_msg_compact_size(msg)) << msg.index();
    EXPECT_EQ(bytes.capacity(), bytes.size()) << msg.index();
    for (const Bytes& input : {bytes, concat(bytes, hex("FF FF FF FF FF"))}) {
      auto read = viewer_msg_from_compact(input);
      ASSERT_TRUE(read.ok()) << msg.index() << ": " << read.error().message;
      EXPECT_EQ(read.value(), msg) << msg.index();
    }
  }
}

TEST(ViewerMsg, TruncationOutsideTextsIsUnexpectedEnd) {
  const ViewerMsg messages[] = {
      viewer::MouseMove{1, 2},      viewer::MouseButton{1, true, 3, 4}, viewer::Wheel{1, 2, 3, 4},
      viewer::Key{"", true},        viewer::SwitchMonitor{1},           viewer::Quality{9},
      viewer::Auth{""},
  };
  for (const auto& msg : messages) {
    const Bytes bytes = encode_compact(msg);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      auto read = viewer_msg_from_compact(ByteView(bytes).first(length));
      ASSERT_FALSE(read.ok()) << msg.index() << " cut at " << length;
      EXPECT_EQ(read.error().message, "io error: unexpected end of file") << msg.index() << " cut at " << length;
    }
  }
}

TEST(ViewerMsg, RefusesBadInputAndPassesRawBytesThrough) {
  struct Case {
    const char* name;
    const char* bytes;
    std::string error;  // "" when the read succeeds
  };
  const Case cases[] = {
      {"index 10", "0A 00 00 00", "invalid value: integer `10`, expected variant index 0 <= i < 10"},
      {"index max", "FF FF FF FF", "invalid value: integer `4294967295`, expected variant index 0 <= i < 10"},
      {"index 9 alone is End", "09 00 00 00", ""},
      {"button 200 kept", "02 00 00 00 C8 00 00 00 00 00 00 00 00 00", ""},
      {"button down 2", "02 00 00 00 01 02 00 00 00 00 00 00 00 00",
       "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"Key down 7", "04 00 00 00  01 00 00 00 00 00 00 00  41  07",
       "invalid u8 while decoding bool, expected 0 or 1, found 7"},
      {"Key code past end", "04 00 00 00  10 00 00 00 00 00 00 00  41 42 43", "io error: "},
      {"Key down missing", "04 00 00 00  01 00 00 00 00 00 00 00  41", "io error: unexpected end of file"},
      {"Auth not utf8", "00 00 00 00  02 00 00 00 00 00 00 00  C3 28",
       "string is not valid utf8: invalid UTF-8 sequence at index 0"},
      {"Clipboard past end", "05 00 00 00  0A 00 00 00 00 00 00 00  61 62 63", "io error: "},
  };
  for (const auto& c : cases) {
    auto read = viewer_msg_from_compact(hex(c.bytes));
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.name << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().message, c.error) << c.name;
    }
  }
  EXPECT_EQ(viewer_msg_from_compact(hex("02 00 00 00 C8 00 00 00 00 00 00 00 00 00")).value(),
            ViewerMsg(viewer::MouseButton{200, false, 0, 0}));
  EXPECT_EQ(viewer_msg_from_compact(hex("09 00 00 00")).value(), ViewerMsg(viewer::End{}));
}

}  // namespace
}  // namespace zr::protocol
