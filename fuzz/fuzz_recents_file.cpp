// recents.json bytes: whatever the reader accepts must be written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/settings/recents.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = zr::settings::recents_from_json(text);
  if (!read.ok()) return 0;
  const auto pretty = zr::settings::recents_write_pretty(*read);
  // An accepted list must be writable, and the pretty text must read back equal.
  if (!pretty.ok()) __builtin_trap();
  const auto again = zr::settings::recents_from_json(*pretty);
  if (!again.ok() || !(*again == *read)) __builtin_trap();
  // The compact form has its own writer, so it gets its own round trip, compared with the first
  // value read and not with the pretty result.
  const auto compact = zr::settings::recents_from_json(zr::settings::recent_session_write_json(*read));
  if (!compact.ok() || !(*compact == *read)) __builtin_trap();
  return 0;
}
