#include <cstdint>
#include <string>
#include <string_view>

#include "zr/framework/detail/backend.hpp"
#include "zr/framework/detail/seam_sources.hpp"

namespace zr::framework::detail {
namespace {

void append_unit(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The code point of the well-formed UTF-8 sequence at `text[i]` (ASCII included) and its
// length; U+FFFD and 1 for anything else.
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (i + length > text.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {0xFFFD, 1};
  return {point, length};
}

// A JSON string that is also safe anywhere in a script: only letters, digits and a few marks
// stay as they are; quotes, "<", line separators and everything else become \u escapes, so no
// label can end the string, the script element or the line.
std::string script_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == ' ';
    if (plain) {
      out += c;
      ++i;
      continue;
    }
    auto [point, length] = decode_utf8(text, i);
    i += length;
    if (point >= 0x10000) {
      point -= 0x10000;
      append_unit(out, 0xD800 + (point >> 10));
      append_unit(out, 0xDC00 + (point & 0x3FF));
    } else {
      append_unit(out, point);
    }
  }
  out += '"';
  return out;
}

// A transport file is one expression; a closing ";" would not fit inside the parentheses.
std::string_view transport_expression(std::string_view js) {
  while (!js.empty() && (js.back() == ' ' || js.back() == '\n' || js.back() == '\r' || js.back() == '\t' ||
                         js.back() == ';')) {
    js.remove_suffix(1);
  }
  return js;
}

}  // namespace

std::string seam_script(const std::string& label, std::string_view transport_js) {
  const std::string_view core = seam_source("seam_core.js").value_or("");
  std::string script = "(function () {\nconst zrLabel = ";
  script += script_string(label);
  script += ";\nconst zrTransport = (\n";
  script += transport_expression(transport_js);
  // A line break before ")" so a trailing line comment in the transport cannot swallow it.
  script += "\n);\n";
  script += core;
  script += "\n})();\n";
  return script;
}

}  // namespace zr::framework::detail
