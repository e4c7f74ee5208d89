#include "zr/protocol/compact_reader.hpp"

#include <cstring>

#include "zr/protocol/utf8.hpp"

namespace zr::protocol {
namespace {

Failure<DecodeError> error(std::string message) { return fail(DecodeError{std::move(message)}); }

}  // namespace

DecodeError unexpected_end_error() { return DecodeError{"io error: unexpected end of file"}; }

Result<std::uint8_t, DecodeError> CompactReader::u8() {
  if (remaining() < 1) return fail(unexpected_end_error());
  return input_[pos_++];
}

Result<bool, DecodeError> CompactReader::boolean() {
  auto b = u8();
  if (!b.ok()) return fail(b.error());
  if (b.value() > 1) {
    return error("invalid u8 while decoding bool, expected 0 or 1, found " + std::to_string(b.value()));
  }
  return b.value() == 1;
}

Result<std::uint32_t, DecodeError> CompactReader::u32() {
  if (remaining() < 4) return fail(unexpected_end_error());
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(input_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return value;
}

Result<std::int32_t, DecodeError> CompactReader::i32() {
  auto v = u32();
  if (!v.ok()) return fail(v.error());
  return static_cast<std::int32_t>(v.value());  // two's complement (guaranteed since C++20)
}

Result<std::uint64_t, DecodeError> CompactReader::u64() {
  if (remaining() < 8) return fail(unexpected_end_error());
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(input_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return value;
}

Result<std::array<std::uint8_t, 32>, DecodeError> CompactReader::array32() {
  if (remaining() < 32) return fail(unexpected_end_error());
  std::array<std::uint8_t, 32> value{};
  std::memcpy(value.data(), input_.data() + pos_, value.size());
  pos_ += value.size();
  return value;
}

Result<std::string, DecodeError> CompactReader::text() {
  auto length = u64();
  if (!length.ok()) return fail(length.error());
  // A text's announced length is checked before anything is taken or reserved; this failure
  // has its own (empty) description, unlike a byte sequence running off the end.
  if (length.value() > remaining()) return error("io error: ");
  std::string value(reinterpret_cast<const char*>(input_.data() + pos_), static_cast<std::size_t>(length.value()));
  pos_ += value.size();
  if (auto fault = utf8_fault(value)) return error("string is not valid utf8: " + *fault);
  return value;
}

Result<Bytes, DecodeError> CompactReader::byte_sequence() {
  auto length = u64();
  if (!length.ok()) return fail(length.error());
  // Taking the bytes one by one would run into the end of the input with this same error;
  // checking first gives that result without reserving anything for an announced length.
  if (length.value() > remaining()) return fail(unexpected_end_error());
  const auto begin = input_.begin() + static_cast<std::ptrdiff_t>(pos_);
  Bytes value(begin, begin + static_cast<std::ptrdiff_t>(length.value()));
  pos_ += value.size();
  return value;
}

Result<bool, DecodeError> CompactReader::option_tag() {
  auto tag = u8();
  if (!tag.ok()) return fail(tag.error());
  if (tag.value() > 1) return error("tag for enum is not valid, found " + std::to_string(tag.value()));
  return tag.value() == 1;
}

Result<std::optional<std::string>, DecodeError> CompactReader::optional_text() {
  auto present = option_tag();
  if (!present.ok()) return fail(present.error());
  if (!present.value()) return std::optional<std::string>{};
  auto value = text();
  if (!value.ok()) return fail(value.error());
  return std::optional<std::string>(std::move(value).value());
}

Result<std::uint32_t, DecodeError> CompactReader::variant_index(std::uint32_t variants) {
  auto index = u32();
  if (!index.ok()) return fail(index.error());
  if (index.value() >= variants) {
    return error("invalid value: integer `" + std::to_string(index.value()) + "`, expected variant index 0 <= i < " +
                 std::to_string(variants));
  }
  return index.value();
}

}  // namespace zr::protocol
