#pragma once
// A reader of gzip-compressed tar archives (ustar, with pax "path"/"linkpath"/"size" records
// and GNU long names), entry by entry, pulling compressed bytes from a source. It only decodes:
// which entries are acceptable is the unpacker's business.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::updater {

// Fills `out` with the next bytes of the compressed stream; 0 at its end.
using ByteSource = std::function<Result<std::size_t>(std::span<std::uint8_t> out)>;

struct TarEntry {
  enum class Type { File, Directory, Symlink, HardLink, Other };
  std::string path;
  Type type = Type::File;
  char type_flag = '0';
  std::uint32_t mode = 0;
  std::uint64_t size = 0;   // of the data that follows (files only; 0 for the others)
  std::string link_target;  // symbolic and hard links
};

inline constexpr std::size_t kMaxTarName = 4096;
inline constexpr std::size_t kMaxPaxRecords = 64 * 1024;  // bytes of one pax header

class TarReader {
 public:
  explicit TarReader(ByteSource source);
  ~TarReader();
  TarReader(TarReader&&) noexcept;
  TarReader& operator=(TarReader&&) noexcept;

  // The next entry, or nothing at the archive's end marker. Unread data of the previous entry
  // is skipped.
  Result<std::optional<TarEntry>> next();
  // Up to out.size() bytes of the current entry's data; 0 when all of it was read.
  Result<std::size_t> read(std::span<std::uint8_t> out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::framework::updater
