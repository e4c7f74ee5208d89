#pragma once
// Writer of the compact binary encoding: positional, little-endian, full-width integers,
// 64-bit lengths and counts, no names, no tags beyond optional and variant markers.
// Callers size the value first, reserve exactly that, then write: one allocation per message.
#include <array>
#include <cstdint>
#include <string_view>

#include "zr/base/bytes.hpp"

namespace zr::protocol {

// Encoded sizes of the variable shapes; fixed shapes are their width.
constexpr std::uint64_t compact_text_size(std::string_view text) { return 8 + text.size(); }
constexpr std::uint64_t compact_bytes_size(ByteView bytes) { return 8 + bytes.size(); }

// Appends to a buffer the caller owns (and has normally reserved).
class CompactWriter {
 public:
  explicit CompactWriter(Bytes& out) : out_(out) {}

  void u8(std::uint8_t value) { out_.push_back(value); }
  void boolean(bool value) { out_.push_back(value ? 1 : 0); }
  void u32(std::uint32_t value) { little_endian(value, 4); }
  void i32(std::int32_t value) { little_endian(static_cast<std::uint32_t>(value), 4); }
  void u64(std::uint64_t value) { little_endian(value, 8); }
  void array32(const std::array<std::uint8_t, 32>& value) { out_.insert(out_.end(), value.begin(), value.end()); }
  void text(std::string_view value) {
    u64(value.size());
    out_.insert(out_.end(), value.begin(), value.end());
  }
  void byte_sequence(ByteView value) {
    u64(value.size());
    out_.insert(out_.end(), value.begin(), value.end());
  }
  // Tag of an optional value: 1 when a value follows, 0 when absent.
  void option_tag(bool present) { boolean(present); }
  void variant_index(std::uint32_t index) { u32(index); }

 private:
  void little_endian(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  Bytes& out_;
};

}  // namespace zr::protocol
