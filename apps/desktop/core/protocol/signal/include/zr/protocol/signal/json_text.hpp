#pragma once
// Compact JSON text as every signal-server message and negotiation payload is written:
// no white space, only the escapes JSON requires, non-ASCII kept as UTF-8, object members in the
// order the value holds them (nlohmann::json keeps keys sorted in byte order).
#include <string>

#include <nlohmann/json.hpp>

#include "zr/protocol/json_string.hpp"

namespace zr::protocol {

// Appends `value` in compact form.
void write_json_value(std::string& out, const nlohmann::json& value);

}  // namespace zr::protocol
