#pragma once
// The viewer page's input texts read as viewer messages. The reader is strict: exactly one JSON
// value (white space around it only, no byte-order mark), a bare string for Keyframe and End, an
// object of exactly one member for the others whose value is the object of the variant's fields;
// unknown fields are skipped, a field given twice or missing fails, integers must lie in their
// field's range with no fraction or exponent, at most 127 levels of nesting. Any fault rejects the
// whole text; the error texts are for logs and tests only.
#include <cstddef>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/protocol/viewer_msg.hpp"

namespace zr::protocol {

// Variant index 0..9 in ViewerMsg order for an exact (case-sensitive) name; an
// "unknown variant" error otherwise.
Result<std::size_t, std::string> viewer_msg_variant_match(std::string_view name);

Result<ViewerMsg, std::string> viewer_msg_from_json(std::string_view text);

}  // namespace zr::protocol
