#pragma once
// Whole-file reads and atomic whole-file writes of the data directory's stores.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::settings::detail {

// Larger files are treated as unreadable rather than loaded into memory.
inline constexpr std::size_t kMaxStoreFileBytes = 64u << 20;

enum class FileSecrecy {
  Normal,  // created with the usual 0666 less the umask
  Secret,  // created 0600 from the start
};

struct FileRead {
  enum class Outcome { Read, Missing, Unreadable };
  Outcome outcome = Outcome::Missing;
  std::string bytes;
  unsigned mode = 0;  // permission bits of the file that was read
};

FileRead read_store_file(const std::filesystem::path& path);

// The bytes of the file, or nullopt for any failure (missing included).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `contents` as `<name>` in `data_dir`: creates the directory and its parents, writes
// `<name>.tmp` (created afresh, never through a link), flushes it to disk and renames it over
// the store. When the store exists but does not read (`reads` is false for its bytes, or it
// cannot be read at all), its bytes are first kept as `<name>.bad` with the same mode, so a
// save never silently destroys a store the readers had to ignore.
Status write_store_file(const std::filesystem::path& data_dir, std::string_view name,
                        std::string_view contents, FileSecrecy secrecy,
                        const std::function<bool(std::string_view bytes)>& reads);

}  // namespace zr::settings::detail
