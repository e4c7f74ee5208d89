#pragma once
// What a second start sends the running instance, and the running instance's answer.
//
//   "ZRS1"  u32 body length  body
//   body:   u32 count  { u32 length  bytes }×count     (the working directory, then the arguments)
//
// All numbers big-endian. The body is bounded, every string is free of NUL bytes (as arguments
// and paths are), and the body must be used up exactly. The answer is the four bytes "ZROK".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const Handover&) const = default;
};

inline constexpr std::string_view kHandoverMagic = "ZRS1";
inline constexpr std::string_view kHandoverAck = "ZROK";
inline constexpr std::size_t kHandoverHeaderSize = 8;
inline constexpr std::size_t kMaxHandoverBody = 64 * 1024;
inline constexpr std::size_t kMaxHandoverStrings = 4096;

// Fails when the arguments do not fit the bound or hold a NUL byte.
Result<std::string> encode_handover(const Handover& handover);

// The body length a header announces; fails on a wrong magic or a length over the bound.
Result<std::size_t> decode_handover_header(std::string_view header);
// A whole body.
Result<Handover> decode_handover_body(std::string_view body);

}  // namespace zr::framework::single_instance
