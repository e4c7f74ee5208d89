// Opening a sealed message from outside bytes. The first input byte is the counter the
// receiver expects; the rest is the sealed message, opened with a fixed key.
#include <cstdint>
#include <cstdlib>

#include "zr/crypto/channel.hpp"

namespace {

zr::crypto::Key32 fuzz_key() {
  zr::crypto::Key32 key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const zr::crypto::Key32 key = fuzz_key();
  const std::uint64_t expected = data[0];
  const zr::ByteView sealed(data + 1, size - 1);

  zr::crypto::ChannelKey receiver(key, expected);
  auto opened = receiver.open(sealed);
  if (!opened.ok()) {
    if (receiver.counter() != expected) std::abort();  // a failed open must not move the counter
    return 0;
  }
  // A message that opens is exactly what sealing its plaintext under that counter gives, and
  // it opens only once.
  if (opened->size() + zr::crypto::kSealOverhead != sealed.size() || receiver.counter() != expected + 1) std::abort();
  std::uint64_t counter = expected;
  const zr::Bytes again = zr::crypto::seal_with_counter(key, counter, opened.value());
  if (zr::Bytes(sealed.begin(), sealed.end()) != again) std::abort();
  auto replay = receiver.open(sealed);
  if (replay.ok() || replay.error() != zr::crypto::CryptoError::out_of_order) std::abort();
  return 0;
}
