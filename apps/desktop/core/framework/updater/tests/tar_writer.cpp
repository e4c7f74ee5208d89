/*
 * Writes tar archives block by block and compresses them with zlib. For each item tar_bytes emits
 * a header and its padded data, preceded by a pax header when the path or link is too long for its
 * field. Nothing checks the items, so tests can describe entries that an unpacker must refuse.
 */
#include "tar_writer.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zr::framework::updater::testing {
namespace {

// Fills from the right, three bits a digit: 0755 in a field of 8 gives "0000755" and a NUL. Digits
// that do not fit are lost without notice.
void octal(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  // width - 1 octal digits, then NUL
  for (std::size_t i = width - 1; i-- > 0; value >>= 3) field[i] = static_cast<std::uint8_t>('0' + (value & 7));
  field[width - 1] = 0;
}

void header(Bytes& out, const std::string& name, char type, std::uint64_t size, const std::string& link,
            std::uint32_t mode) {
  std::uint8_t block[512] = {};
  std::memcpy(block, name.data(), std::min<std::size_t>(name.size(), 100));
  octal(block + 100, 8, mode);
  octal(block + 108, 8, 0);
  octal(block + 116, 8, 0);
  octal(block + 124, 12, size);
  octal(block + 136, 12, 1700000000);
  block[156] = static_cast<std::uint8_t>(type);
  std::memcpy(block + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  // The literal is split because "\000" would be read as a single octal escape instead of a NUL
  // followed by two zeros.
  std::memcpy(block + 257, "ustar\0" "00", 8);
  // The checksum is defined over the header with its own field filled with spaces, so this must
  // come before the sum.
  std::memset(block + 148, ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t b : block) sum += b;
  // Six digits and a NUL take seven bytes; the eighth keeps its space, as the format expects.
  std::snprintf(reinterpret_cast<char*>(block + 148), 8, "%06o", sum);
  out.insert(out.end(), block, block + 512);
}

void data(Bytes& out, const std::string& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  // Four bytes get 508 of padding. The outer remainder makes it 0, not 512, for exact multiples
  // and for empty data.
  out.resize(out.size() + (512 - bytes.size() % 512) % 512, 0);
}

std::string pax_record(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  // The length counts its own digits. For a 154-byte path the body has 161 bytes: the search
  // starts at 162 and stops at 164, which is 3 + 161.
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

}  // namespace

Bytes tar_bytes(const std::vector<TarItem>& items) {
  Bytes out;
  for (const TarItem& item : items) {
    if (item.path.size() > 100 || item.link.size() > 100) {
      std::string pax;
      if (item.path.size() > 100) pax += pax_record("path", item.path);
      if (item.link.size() > 100) pax += pax_record("linkpath", item.link);
      // The pax entry must come right before the entry it describes, whose own header holds only
      // the first 100 bytes.
      header(out, "PaxHeader", 'x', pax.size(), {}, 0644);
      data(out, pax);
    }
    header(out, item.path, item.type, item.data.size(), item.link, item.mode);
    data(out, item.data);
  }
  // Two zero blocks mark the end of a tar archive.
  out.resize(out.size() + 1024, 0);
  return out;
}

Bytes gzip(ByteView input) {
  z_stream s{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // Room for the worst case, so a single deflate call with Z_FINISH can complete the stream.
  Bytes out(deflateBound(&s, input.size()) + 64);
  s.next_in = const_cast<std::uint8_t*>(input.data());
  s.avail_in = static_cast<uInt>(input.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

}  // namespace zr::framework::updater::testing
