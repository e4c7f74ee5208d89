#pragma once
// Permissions: what a host grants a viewer for one session. Eleven flags in a fixed declaration
// order, which is also the order of the JSON array form and of the 11-byte binary form.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zr/base/result.hpp"
#include "zr/protocol/compact_reader.hpp"
#include "zr/protocol/compact_writer.hpp"

namespace zr::protocol {

// The defaults are what a JSON reader takes for a flag it was not given.
struct Permissions {
  bool view = true;
  bool control_input = true;
  bool clipboard_text = true;
  bool clipboard_files = false;
  bool audio = false;
  bool file_manager = false;
  bool restart = false;
  bool lock_local_input = false;
  bool privacy_mode = false;
  bool system_info = true;
  bool record = false;

  bool operator==(const Permissions&) const = default;
};

inline constexpr std::size_t kPermissionsFieldCount = 11;
inline constexpr std::size_t kPermissionsCompactSize = 11;

// The field's index in declaration order for an exact (case-sensitive) key; nothing otherwise.
std::optional<std::size_t> permissions_field_match(std::string_view key);

// ---- JSON forms. Errors are the reader's English texts, e.g. "duplicate field `view`",
// "invalid type: integer `1`, expected a boolean".

// An object with all eleven keys (nlohmann keeps them sorted).
nlohmann::json permissions_to_value(const Permissions& permissions);
// Adds permissions_to_value(permissions) to `map` under `key`.
void permissions_value_entry(nlohmann::json& map, std::string_view key, const Permissions& permissions);

// Reads an object form member by member: unknown keys are skipped whatever their value, a known
// key needs a boolean and may appear once, flags never given take their defaults. A parsed
// nlohmann object cannot hold a key twice; a reader that sees raw members can.
class PermissionsMapReader {
 public:
  Result<void, std::string> member(std::string_view key, const nlohmann::json& value);
  Permissions finish() const;

 private:
  std::array<std::optional<bool>, kPermissionsFieldCount> flags_{};
};

Result<Permissions, std::string> permissions_from_value_map(const nlohmann::json& object);
// Up to eleven booleans in declaration order; missing trailing flags take their defaults.
Result<Permissions, std::string> permissions_from_value_seq(const nlohmann::json& array);
// Any JSON value: an object is read as a map, an array as a sequence, anything else is
// "invalid type: …, expected struct Permissions".
Result<Permissions, std::string> permissions_from_value(const nlohmann::json& value);
// A buffered map or sequence (a parsed payload member): the same rules.
inline Result<Permissions, std::string> permissions_from_content(const nlohmann::json& content) {
  return permissions_from_value(content);
}

// ---- Binary form: exactly eleven bytes, each 0 or 1; no defaults.
void permissions_write_compact(const Permissions& permissions, CompactWriter& out);
Result<Permissions, DecodeError> permissions_from_compact(CompactReader& in);

}  // namespace zr::protocol
