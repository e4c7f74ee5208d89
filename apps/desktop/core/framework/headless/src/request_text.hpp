#pragma once
// Small readers of request texts: the path and query of a request target, percent-decoding, and
// one cookie of a Cookie header. No allocation beyond the values returned.
#include <optional>
#include <string>
#include <string_view>

namespace zr::framework::headless {

// "/w/main?token=ab" → "/w/main"; a fragment is dropped too.
std::string_view target_path(std::string_view target);
// The percent-decoded value of `key` in the target's query, the first one when repeated.
// Nothing when the key is absent or its value is not valid percent-encoding.
std::optional<std::string> query_value(std::string_view target, std::string_view key);
// "%2F" → "/"; "+" stays "+" (paths and our queries never use form encoding). Nothing for a
// malformed escape or an encoded NUL byte.
std::optional<std::string> percent_decode(std::string_view text);
// Everything but unreserved characters (RFC 3986) encoded as %XX: safe inside a query value and
// inside a quoted HTML attribute.
std::string percent_encode(std::string_view text);
// The value of cookie `name` in a Cookie header ("a=1; b=2"), the first one when repeated.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

}  // namespace zr::framework::headless
