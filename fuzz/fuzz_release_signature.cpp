// The release signature and public key readers on arbitrary bytes, as text and as the Base64
// form the feed and the configuration carry. A signature that reads must write back to a text
// that reads to the same record, and checking it against a fixed key must not crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/framework/updater/signature.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::framework::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const PublicKey key{};
  for (const auto& read : {read_signature_text(text), read_signature(text)}) {
    if (!read.ok()) continue;
    const auto again = read_signature_text(signature_text(*read));
    if (!again.ok() || !(*again == *read)) __builtin_trap();
    (void)verify_bytes(key, *read, zr::ByteView(data, size));
  }
  for (const auto& read : {read_public_key_text(text), read_public_key(text)}) {
    if (!read.ok()) continue;
    const auto again = read_public_key_text(public_key_text(*read, "x"));
    if (!again.ok() || !(*again == *read)) __builtin_trap();
  }
  return 0;
}
