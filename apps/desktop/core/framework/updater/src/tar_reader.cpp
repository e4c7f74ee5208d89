/*
 * Reads a gzip-compressed tar archive as a stream, one entry at a time. Compressed bytes are
 * pulled from a ByteSource, inflated on demand and cut into 512-byte headers, entry data and
 * padding. next() returns an entry's description, read() then hands out its data, and the
 * following next() skips whatever was left unread. Extended headers are folded into the entry they
 * precede. The stream cannot go back, so data must be read before moving on.
 */
#include "zr/framework/updater/tar_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace zr::framework::updater {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::string_view kTruncated = "pacote truncado";

Failure<Error> damaged(std::string why) { return fail("pacote danificado", std::move(why)); }

// Octal (NUL or space terminated) or the base-256 form GNU tar uses for large sizes.
std::optional<std::uint64_t> read_number(const std::uint8_t* field, std::size_t width) {
  // The top bit of the first byte selects the binary form: the remaining bytes are one big-endian
  // number, so a field ending in 0x01 0x00 gives 256.
  if (field[0] & 0x80) {
    if (field[0] != 0x80) return std::nullopt;  // negative or over 64 bits
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < width; ++i) {
      // If the top byte is in use, the next shift would push it out, so the number does not fit in
      // 64 bits.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | field[i];
    }
    return value;
  }
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
    if (value >> 61) return std::nullopt;
    value = value * 8 + (field[i] - '0');
  }
  for (; i < width; ++i) {
    if (field[i] != ' ' && field[i] != 0) return std::nullopt;
  }
  // A field with only spaces or NULs is no number, so it is refused rather than read as 0.
  if (digits == 0) return std::nullopt;
  return value;
}

// A name that fills the field has no NUL, so the search stops at the field's width.
std::string read_string(const std::uint8_t* field, std::size_t width) {
  const auto* end = std::find(field, field + width, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

bool checksum_ok(const std::uint8_t* block) {
  const auto stored = read_number(block + 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  // The checksum field itself, bytes 148 to 155, counts as eight spaces, as it did when the sum
  // was made. Adding its real bytes would make the sum differ.
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : block[i];
  return sum == *stored;
}

// Pax records "<length> <key>=<value>\n".
Result<void, Error> parse_pax(std::string_view text, std::optional<std::string>& path, std::optional<std::string>& link,
                              std::optional<std::uint64_t>& size) {
  while (!text.empty()) {
    // At most 7 digits are allowed, so the length stays under 10 million and cannot overflow.
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 7) return damaged("registro pax inválido");
    std::size_t length = 0;
    for (char c : text.substr(0, space)) {
      if (c < '0' || c > '9') return damaged("registro pax inválido");
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    // The length counts its own digits, the space and the line break. In "12 path=a/b\n" it is 12,
    // the space is at 2, and the record is the 12 - 2 - 2 = 8 bytes "path=a/b".
    if (length <= space + 1 || length > text.size() || text[length - 1] != '\n') return damaged("registro pax inválido");
    const std::string_view record = text.substr(space + 1, length - space - 2);
    text.remove_prefix(length);
    const auto eq = record.find('=');
    if (eq == std::string_view::npos) return damaged("registro pax inválido");
    const std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
    // Other keys are passed over, and a repeated key replaces the earlier value.
    if (key == "path") {
      path = std::string(value);
    } else if (key == "linkpath") {
      link = std::string(value);
    } else if (key == "size") {
      std::uint64_t n = 0;
      // 19 digits stay below 2^64, so the sum below cannot wrap.
      if (value.empty() || value.size() > 19) return damaged("tamanho pax inválido");
      for (char c : value) {
        if (c < '0' || c > '9') return damaged("tamanho pax inválido");
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      size = n;
    }
  }
  return {};
}

}  // namespace

// Holds the inflate state and the place in the archive. It lives behind a pointer because
// stream.next_in points into `input`, so moving a TarReader must not move this object.
struct TarReader::Impl {
  explicit Impl(ByteSource s) : source(std::move(s)) {
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    // The constructor cannot return a failure, so the outcome is kept for next() to report and for
    // the destructor to know whether there is anything to release.
    inflate_ready = inflateInit2(&stream, 15 + 16) == Z_OK;  // gzip wrapper only
  }
  ~Impl() {
    if (inflate_ready) inflateEnd(&stream);
  }

  // Exactly out.size() bytes of the tar stream, or a failure ("pacote truncado" at its end).
  Status fill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      if (ended) return fail(std::string(kTruncated));
      // New input is fetched only once the old is used up, since bytes not yet inflated still sit
      // in `input`. A source that gives 0 bytes before the gzip stream has ended means a cut
      // archive.
      if (stream.avail_in == 0) {
        auto got = source(input);
        if (!got) return fail(got.error());
        if (*got == 0) return fail(std::string(kTruncated));
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(*got);
      }
      stream.next_out = out.data() + done;
      stream.avail_out = static_cast<uInt>(out.size() - done);
      const int rc = inflate(&stream, Z_NO_FLUSH);
      // Progress is taken from the space left, as one call may fill only part of `out`. The loop
      // then goes on with the rest.
      done = out.size() - stream.avail_out;
      // Not a failure in itself: the last bytes may have arrived with it. Only a later need for
      // more data finds `ended` set and reports truncation.
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        // Z_BUF_ERROR only means that no progress was possible with the current buffers, so it is
        // left to the next round.
        return damaged(stream.msg ? stream.msg : "dados comprimidos inválidos");
      }
    }
    return {};
  }

  // Compressed data cannot be seeked, so skipped bytes are still inflated, into a scratch buffer
  // that is thrown away.
  Status skip(std::uint64_t count) {
    std::array<std::uint8_t, 16 * 1024> scratch;
    while (count > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
      if (auto s = fill(std::span(scratch.data(), n)); !s) return s;
      count -= n;
    }
    return {};
  }

  // The data of a pax or GNU long-name header, bounded.
  Result<std::string> read_meta(std::uint64_t size) {
    // The size comes from the archive, so it is bounded before memory is allocated for it.
    if (size > kMaxPaxRecords) return damaged("cabeçalho estendido grande demais");
    std::string text(static_cast<std::size_t>(size), '\0');
    if (auto s = fill(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())); !s) return fail(s.error());
    if (auto s = skip(padding(size)); !s) return fail(s.error());
    return text;
  }

  // Bytes needed to reach the next 512-byte boundary. A size of 700 gives 512 - 188 = 324; for
  // 1024 the outer remainder turns 512 into 0.
  static std::uint64_t padding(std::uint64_t size) { return (kBlock - size % kBlock) % kBlock; }

  ByteSource source;
  z_stream stream{};
  bool inflate_ready = false;
  // Set when the gzip stream is over, while `finished` is set when the tar end marker was seen.
  // Only the second is a normal end.
  bool ended = false;
  bool finished = false;
  std::array<std::uint8_t, 64 * 1024> input{};
  std::uint64_t data_left = 0;     // of the current entry
  std::uint64_t padding_left = 0;  // after it
};

TarReader::TarReader(ByteSource source) : impl_(std::make_unique<Impl>(std::move(source))) {}
TarReader::~TarReader() = default;
TarReader::TarReader(TarReader&&) noexcept = default;
TarReader& TarReader::operator=(TarReader&&) noexcept = default;

// An empty optional is the end of the archive, and further calls repeat it. An archive that stops
// without a zero block fails as truncated instead.
Result<std::optional<TarEntry>> TarReader::next() {
  Impl& s = *impl_;
  if (!s.inflate_ready) return fail("falha ao iniciar a descompressão");
  if (s.finished) return std::optional<TarEntry>{};
  // Moves past data the caller did not read and the padding after it. Without this, the next
  // header would be read from the middle of a file.
  if (auto st = s.skip(s.data_left + s.padding_left); !st) return fail(st.error());
  s.data_left = s.padding_left = 0;

  // Local to the call, so these values apply to the next ordinary entry and never leak into a
  // later one.
  std::optional<std::string> long_path, long_link, pax_path, pax_link;
  std::optional<std::uint64_t> pax_size;
  for (int meta = 0;; ++meta) {
    // At most 16 extended headers may come before an entry, which keeps a long chain of them from
    // holding the reader here.
    if (meta > 16) return damaged("cabeçalhos estendidos demais");
    std::array<std::uint8_t, kBlock> block;
    if (auto st = s.fill(block); !st) return fail(st.error());
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
      // The end marker; what follows (a second zero block, record padding) is not read.
      s.finished = true;
      return std::optional<TarEntry>{};
    }
    if (!checksum_ok(block.data())) return damaged("soma de verificação de cabeçalho incorreta");
    const auto size = read_number(block.data() + 124, 12);
    const auto mode = read_number(block.data() + 100, 8);
    if (!size || !mode) return damaged("cabeçalho inválido");
    const char flag = static_cast<char>(block[156]);

    if (flag == 'x' || flag == 'g' || flag == 'L' || flag == 'K') {
      auto text = s.read_meta(*size);
      if (!text) return fail(text.error());
      if (flag == 'x') {
        if (auto st = parse_pax(*text, pax_path, pax_link, pax_size); !st) return fail(st.error());
      } else if (flag == 'L' || flag == 'K') {
        // The long name is stored with a closing NUL, which must not become part of the path.
        std::string name = text->substr(0, text->find('\0'));
        (flag == 'L' ? long_path : long_link) = std::move(name);
      }
      continue;  // global pax records ('g') carry nothing this reader uses
    }

    TarEntry entry;
    entry.type_flag = flag;
    entry.mode = static_cast<std::uint32_t>(*mode & 07777);
    std::string name = read_string(block.data(), 100);
    const bool ustar = std::memcmp(block.data() + 257, "ustar", 5) == 0;
    // The prefix field holds the front part of a path too long for the 100-byte name: "a/b" and
    // "c.txt" give "a/b/c.txt".
    if (ustar) {
      const std::string prefix = read_string(block.data() + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    // A pax value wins over a GNU long name, which wins over the header field, since the header
    // may hold only a shortened name.
    entry.path = pax_path ? *pax_path : long_path ? *long_path : name;
    entry.link_target = pax_link ? *pax_link : long_link ? *long_link : read_string(block.data() + 157, 100);
    const std::uint64_t stored_size = pax_size ? *pax_size : *size;
    switch (flag) {
      case '0': case '\0': case '7': entry.type = TarEntry::Type::File; break;
      case '5': entry.type = TarEntry::Type::Directory; break;
      case '2': entry.type = TarEntry::Type::Symlink; break;
      case '1': entry.type = TarEntry::Type::HardLink; break;
      default: entry.type = TarEntry::Type::Other; break;
    }
    // Tested on the final path, after any long name has replaced the header's. The entry then also
    // falls under the rule below that a directory has no data.
    if (entry.type == TarEntry::Type::File && !entry.path.empty() && entry.path.back() == '/') {
      entry.type = TarEntry::Type::Directory;  // old archives mark directories by the slash
    }
    if (entry.path.size() > kMaxTarName || entry.link_target.size() > kMaxTarName) return damaged("nome longo demais");
    // Only a pax value can still hold a NUL here, as the other names were cut at the first one.
    // Code that passes the name on as a C string would see a shorter path than the one checked.
    if (entry.path.find('\0') != std::string::npos || entry.link_target.find('\0') != std::string::npos) {
      return damaged("nome com byte nulo");
    }
    // Only files carry data; anything else with data is not an archive we made.
    if (entry.type != TarEntry::Type::File && stored_size != 0) return damaged("entrada sem conteúdo com dados");
    entry.size = stored_size;
    // Hands the data over to read(), which lowers data_left. The padding stays apart so that it
    // never reaches the caller.
    s.data_left = stored_size;
    s.padding_left = Impl::padding(stored_size);
    return std::optional<TarEntry>(std::move(entry));
  }
}

// Fills as much of `out` as the entry still has, and 0 means the entry is done or `out` is empty.
// With a 65536-byte buffer, a 100000-byte file comes as 65536, 34464 and then 0.
Result<std::size_t> TarReader::read(std::span<std::uint8_t> out) {
  Impl& s = *impl_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), s.data_left));
  if (n == 0) return std::size_t{0};
  if (auto st = s.fill(out.first(n)); !st) return fail(st.error());
  s.data_left -= n;
  return n;
}

}  // namespace zr::framework::updater
