/*
 * Makes the pieces of a generated C++ source and stores the finished text. The append functions
 * add to a string the caller owns, so a source grows in one buffer and write_if_changed() receives
 * it whole.
 */
#include "cpp_source.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zr::asset_gen {
namespace {

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

}  // namespace

// Cuts at the last "::", so "zr::framework::embedded_assets" gives "zr::framework" and
// "embedded_assets". A bare name gets an empty enclosing part. `out` is written only after every
// check has passed, so a refused text leaves it as it was.
bool split_qualified_name(std::string_view text, QualifiedName& out) {
  const std::size_t last = text.rfind("::");
  const std::string_view name = last == std::string_view::npos ? text : text.substr(last + 2);
  const std::string_view enclosing = last == std::string_view::npos ? std::string_view{} : text.substr(0, last);
  if (!is_identifier(name)) return false;
  std::string_view rest = enclosing;
  while (!rest.empty()) {
    const std::size_t sep = rest.find("::");
    if (!is_identifier(rest.substr(0, sep))) return false;
    rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 2);
  }
  out.enclosing = std::string(enclosing);
  out.name = std::string(name);
  return true;
}

void append_byte_array(std::string& out, std::string_view name, std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "alignas(16) static constexpr std::uint8_t ";
  out += name;
  out += "[] = {";
  if (bytes.empty()) out += "0";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out += "\n   ";
    out += " 0x";
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
    out += ',';
  }
  out += "\n};\n";
}

void append_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The question mark is escaped too, so that two in a row cannot begin a trigraph.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += ch;
    } else {
      // Always three octal digits, so a following digit cannot join the escape.
      out += '\\';
      // Three bits per digit, from the top: byte 0xE7 becomes \347 and a line feed \012.
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  out += '"';
}

bool write_if_changed(const std::string& path, const std::string& text) {
  {
    // Read as binary, so the comparison is byte for byte; the inner scope closes the file before
    // the rename below.
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
      const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
      if (old == text) return true;
    }
  }
  // Written beside the target and then renamed over it, so a failed write leaves the previous file
  // in place.
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing here brings out a full disk while it can still be reported; a file that did not
    // open fails here as well.
    if (!file.flush()) {
      std::fprintf(stderr, "zr_asset_gen: cannot write %s\n", temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "zr_asset_gen: cannot rename %s to %s\n", temp.c_str(), path.c_str());
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace zr::asset_gen
