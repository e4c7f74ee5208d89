#pragma once
// Pieces of the C++ text the generator writes: byte arrays, string literals, a qualified
// function name split into its namespace and its own name.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr::asset_gen {

struct QualifiedName {
  std::string enclosing;  // "zr::framework" (may be empty)
  std::string name;       // "embedded_assets"
};
// False when the text is not a C++ name made of identifiers joined by "::".
bool split_qualified_name(std::string_view text, QualifiedName& out);

// `static constexpr std::uint8_t <name>[] = {...};` (one zero byte for empty data, since C++
// has no empty arrays; the callers keep the real length beside it).
void append_byte_array(std::string& out, std::string_view name, std::span<const std::uint8_t> bytes);
// A string literal any byte can go into: printable ASCII as is, everything else octal.
void append_string_literal(std::string& out, std::string_view text);

// Writes `text` to `path` unless the file already holds exactly that (so an unchanged input
// does not rebuild its dependents). False with a message on standard error when it fails.
bool write_if_changed(const std::string& path, const std::string& text);

}  // namespace zr::asset_gen
