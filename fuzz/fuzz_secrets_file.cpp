// secrets.json bytes: the reader and the file form round trip. (Verification is left out: a
// hash within the cost limits may still take a quarter of a second.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/settings/secrets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = zr::settings::secrets_from_json(text);
  if (!read.ok()) return 0;
  const auto pretty = zr::settings::secrets_write_pretty(*read);
  if (!pretty.ok()) __builtin_trap();
  const auto again = zr::settings::secrets_from_json(*pretty);
  if (!again.ok() || !(*again == *read)) __builtin_trap();
  return 0;
}
