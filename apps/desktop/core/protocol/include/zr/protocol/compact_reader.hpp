#pragma once
// Reader cursor of the compact binary encoding. Each call takes one value from the front of the
// input or fails with the decode error the protocol fixes:
//   input ends inside a value           "io error: unexpected end of file"
//   text length beyond the bytes left   "io error: "   (fails at once, nothing reserved)
//   boolean byte other than 0/1         "invalid u8 while decoding bool, expected 0 or 1, found N"
//   optional tag other than 0/1         "tag for enum is not valid, found N"
//   text not UTF-8                      "string is not valid utf8: <fault>"
//   variant index out of range          "invalid value: integer `N`, expected variant index 0 <= i < M"
// After a failure the cursor's position is unspecified; callers drop the whole message.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/protocol/decode_error.hpp"

namespace zr::protocol {

// No announced length or count makes the reader reserve more than this many bytes of storage
// ahead of the data; beyond it, storage grows as elements actually arrive.
inline constexpr std::size_t kMaxCompactReserveBytes = 1024 * 1024;

// How many elements of `element_size` bytes a list announcing `count` may reserve up front.
constexpr std::size_t compact_reserve_count(std::uint64_t count, std::size_t element_size) {
  const std::size_t cap = kMaxCompactReserveBytes / std::max<std::size_t>(element_size, 1);
  return count < cap ? static_cast<std::size_t>(count) : cap;
}

DecodeError unexpected_end_error();

class CompactReader {
 public:
  explicit CompactReader(ByteView input) : input_(input) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return input_.size() - pos_; }

  Result<std::uint8_t, DecodeError> u8();
  Result<bool, DecodeError> boolean();
  Result<std::uint32_t, DecodeError> u32();
  Result<std::int32_t, DecodeError> i32();
  Result<std::uint64_t, DecodeError> u64();
  Result<std::array<std::uint8_t, 32>, DecodeError> array32();
  Result<std::string, DecodeError> text();
  Result<Bytes, DecodeError> byte_sequence();
  // Tag of an optional value: true when the value follows.
  Result<bool, DecodeError> option_tag();
  Result<std::optional<std::string>, DecodeError> optional_text();
  // A variant index below `variants`.
  Result<std::uint32_t, DecodeError> variant_index(std::uint32_t variants);

  // A list: its 64-bit count, then `read_one(*this)` (→ Result<T, DecodeError>) per element.
  // Every element shape of the protocol takes at least one byte, so a huge count ends at the
  // end of the input, not after `count` iterations.
  template <typename T, typename ReadOne>
  Result<std::vector<T>, DecodeError> list(ReadOne&& read_one) {
    auto count = u64();
    if (!count.ok()) return fail(count.error());
    return elements<T>(count.value(), read_one);
  }

  // `count` elements whose count was read already.
  template <typename T, typename ReadOne>
  Result<std::vector<T>, DecodeError> elements(std::uint64_t count, ReadOne&& read_one) {
    std::vector<T> out;
    out.reserve(compact_reserve_count(count, sizeof(T)));
    for (std::uint64_t i = 0; i < count; ++i) {
      Result<T, DecodeError> element = read_one(*this);
      if (!element.ok()) return fail(element.error());
      out.push_back(std::move(element).value());
    }
    return out;
  }

 private:
  ByteView input_;
  std::size_t pos_ = 0;
};

}  // namespace zr::protocol
