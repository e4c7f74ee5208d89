#pragma once
// Compact JSON text as every signal-server message and negotiation payload is written:
// no white space, only the escapes JSON requires, non-ASCII kept as UTF-8, object members in the
// order the value holds them (nlohmann::json keeps keys sorted in byte order).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zr::protocol {

// Appends `text` as a JSON string. Invalid UTF-8 sequences become U+FFFD so the output is
// always valid JSON text.
void write_json_string(std::string& out, std::string_view text);

// Appends `value` in compact form.
void write_json_value(std::string& out, const nlohmann::json& value);

}  // namespace zr::protocol
