// access.json bytes: the reader, the file form round trip, and opening every entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/settings/access.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = zr::settings::access_store_from_json(text);
  if (!read.ok()) return 0;
  const auto pretty = zr::settings::access_store_write_pretty(*read);
  // Rejected input is fine, but a store the reader accepted must be writable, and its text must
  // read back equal.
  if (!pretty.ok()) __builtin_trap();
  const auto again = zr::settings::access_store_from_json(*pretty);
  if (!again.ok() || !(*again == *read)) __builtin_trap();
  const zr::crypto::Key32 secret{};
  // The result is dropped because either outcome is acceptable for arbitrary entries; this looks
  // for crashes while opening them.
  for (const auto& [device_id, sealed] : read->passwords) {
    (void)zr::settings::vault_open(secret, device_id, sealed);
  }
  return 0;
}
