#pragma once
// A JSON string as every JSON text we write spells it: only the escapes JSON requires
// (\" \\ \b \t \n \f \r, \u00XX for other control characters), everything else as UTF-8.
#include <string>
#include <string_view>

namespace zr::protocol {

// Appends `text` as a JSON string. Invalid UTF-8 sequences become U+FFFD so the output is
// always valid JSON text.
void write_json_string(std::string& out, std::string_view text);

}  // namespace zr::protocol
