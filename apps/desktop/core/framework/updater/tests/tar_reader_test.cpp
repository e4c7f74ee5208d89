/*
 * Checks the streaming reader for gzip-compressed tar archives. memory_source feeds it small
 * pieces, and read_all drives it the way a caller must: next() moves to an entry, read() is
 * repeated until it gives zero, and an empty optional from next() ends the archive. Damage may
 * surface in either call, so both results are checked.
 */
#include "zr/framework/updater/tar_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tar_writer.hpp"

namespace zr::framework::updater {
namespace {

using namespace testing;

// Hands the bytes out in pieces of at most `piece` bytes.
ByteSource memory_source(Bytes bytes, std::size_t piece = 7) {
  // Data and position are shared, so copies of the closure continue one stream instead of each
  // starting over.
  auto data = std::make_shared<Bytes>(std::move(bytes));
  auto offset = std::make_shared<std::size_t>(0);
  return [data, offset, piece](std::span<std::uint8_t> out) -> Result<std::size_t> {
    // At most seven bytes per call by default, so a 512-byte header never arrives in one piece.
    // Once all is handed out the minimum is 0, which signals the end.
    const std::size_t n = std::min({out.size(), piece, data->size() - *offset});
    if (n > 0) std::memcpy(out.data(), data->data() + *offset, n);
    *offset += n;
    return n;
  };
}

struct Read {
  TarEntry entry;
  std::string data;
};

Result<std::vector<Read>> read_all(Bytes archive, std::size_t piece = 7) {
  TarReader reader(memory_source(std::move(archive), piece));
  std::vector<Read> out;
  for (;;) {
    auto next = reader.next();
    // An error discards the entries read so far, so a damaged archive never passes as a shorter
    // good one.
    if (!next) return fail(next.error());
    if (!*next) return out;
    Read r{std::move(**next), {}};
    // Smaller than a tar block, so the 3000-byte file needs at least 30 reads.
    std::uint8_t buffer[100];
    for (;;) {
      auto n = reader.read(buffer);
      if (!n) return fail(n.error());
      if (*n == 0) break;
      r.data.append(reinterpret_cast<char*>(buffer), *n);
    }
    out.push_back(std::move(r));
  }
}

TEST(TarReader, ReadsEntriesTheirDataAndLongNames) {
  // 154 bytes do not fit the 100-byte name field, so the writer adds a pax record. The count of
  // six below shows that this record is not handed out as an entry.
  const std::string long_name = "bin/" + std::string(150, 'n');
  const std::string big(3000, 'x');
  auto entries = read_all(tar_gz({dir("bin/"), file("bin/zavel-remote", "ELF", 0755), file(long_name, big),
                                  symlink("bin/link", "zavel-remote"), {"dev", '3', {}, {}, 0600},
                                  file("empty", "")}));
  ASSERT_TRUE(entries.ok()) << entries.error().describe();
  ASSERT_EQ(entries->size(), 6u);
  EXPECT_EQ((*entries)[0].entry.type, TarEntry::Type::Directory);
  EXPECT_EQ((*entries)[1].entry.path, "bin/zavel-remote");
  EXPECT_EQ((*entries)[1].entry.mode, 0755u);
  EXPECT_EQ((*entries)[1].data, "ELF");
  EXPECT_EQ((*entries)[2].entry.path, long_name);
  EXPECT_EQ((*entries)[2].data, big);
  EXPECT_EQ((*entries)[3].entry.type, TarEntry::Type::Symlink);
  EXPECT_EQ((*entries)[3].entry.link_target, "zavel-remote");
  // The reader reports a device as Other and does not fail; refusing it is left to unpacking.
  EXPECT_EQ((*entries)[4].entry.type, TarEntry::Type::Other);
  EXPECT_EQ((*entries)[5].data, "");
}

TEST(TarReader, UnreadDataIsSkipped) {
  TarReader reader(memory_source(tar_gz({file("a", std::string(1500, 'a')), file("b", "bee")})));
  ASSERT_EQ((**reader.next()).path, "a");
  // Nothing of "a" was read, so next() itself must pass its 1500 bytes and 36 bytes of padding to
  // reach the following header.
  auto b = reader.next();
  ASSERT_TRUE(b.ok() && b->has_value());
  EXPECT_EQ((*b)->path, "b");
  std::uint8_t buffer[8];
  EXPECT_EQ(*reader.read(buffer), 3u);
  EXPECT_FALSE(reader.next()->has_value());
}

TEST(TarReader, DamagedArchivesAreRefused) {
  Bytes tar = tar_bytes({file("a", "data")});
  Bytes bad_checksum = tar;
  // Flips one bit in the name, which moves the byte sum by one while the stored checksum stays.
  bad_checksum[0] ^= 1;
  // Ends 100 bytes into the data block: the four content bytes are there, but the padding is cut.
  Bytes truncated_tar(tar.begin(), tar.begin() + 512 + 100);
  Bytes gz = gzip(tar);
  Bytes truncated_gz(gz.begin(), gz.begin() + gz.size() / 2);
  Bytes bad_size = tar;
  std::memcpy(bad_size.data() + 124, "zzzzzzzzzzz", 11);
  // Recompute nothing: the checksum fails first for some, the size for others; both refuse.
  Bytes dir_with_data = tar_bytes({{"d", '5', "xyz", {}, 0755}});
  struct Case {
    const char* name;
    Bytes archive;
    const char* error;
  };
  // The row without an end marker keeps the header and data block, 1024 bytes, and loses just the
  // closing zero blocks. A complete last entry is therefore not enough for a good archive.
  const Case cases[] = {
      {"not gzip", tar, "pacote danificado"},
      {"bad checksum", gzip(bad_checksum), "pacote danificado"},
      {"tar cut short", gzip(truncated_tar), "pacote truncado"},
      {"gzip cut short", truncated_gz, "pacote truncado"},
      {"no end marker", gzip(Bytes(tar.begin(), tar.begin() + 1024)), "pacote truncado"},
      {"bad size field", gzip(bad_size), "pacote danificado"},
      {"directory with data", gzip(dir_with_data), "pacote danificado"},
      {"empty", {}, "pacote truncado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = read_all(c.archive);
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error().message, c.error) << entries.error().describe();
  }
}

}  // namespace
}  // namespace zr::framework::updater
