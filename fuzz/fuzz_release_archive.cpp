// The tar.gz reader on arbitrary bytes (the input is the compressed stream). Reads every
// entry's data, at most 64 MiB in all, so that a small compression bomb cannot run for long.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zr/framework/updater/tar_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::framework::updater;
  std::size_t offset = 0;
  TarReader reader([&](std::span<std::uint8_t> out) -> zr::Result<std::size_t> {
    const std::size_t n = std::min(out.size(), size - offset);
    if (n > 0) std::memcpy(out.data(), data + offset, n);
    offset += n;
    return n;
  });
  std::uint64_t budget = 64ull * 1024 * 1024;
  std::uint8_t buffer[16 * 1024];
  for (int entries = 0; entries < 10000; ++entries) {
    auto entry = reader.next();
    if (!entry.ok() || !entry->has_value()) return 0;
    if ((*entry)->path.size() > kMaxTarName) __builtin_trap();
    for (;;) {
      auto n = reader.read(buffer);
      if (!n.ok() || *n == 0) break;
      if (*n > budget) return 0;
      budget -= *n;
    }
  }
  return 0;
}
