#pragma once
// UTF-8 validation with a description of the first fault, for decode errors.
#include <optional>
#include <string>
#include <string_view>

namespace zr::protocol {

// Nothing when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above
// U+10FFFF); otherwise a short description such as "invalid UTF-8 byte 0x28 at index 1".
std::optional<std::string> utf8_fault(std::string_view text);

}  // namespace zr::protocol
