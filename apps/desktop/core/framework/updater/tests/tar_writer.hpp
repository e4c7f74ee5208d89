#pragma once
// Builds small tar.gz archives for tests, including the hostile kinds a real tool would not
// write: paths with "..", absolute paths, links that leave the folder, device files.
#include <cstdint>
#include <string>
#include <vector>

#include "zr/base/bytes.hpp"

namespace zr::framework::updater::testing {

struct TarItem {
  std::string path;
  char type = '0';  // '0' file, '5' directory, '2' symlink, '1' hard link, '3' character device ...
  std::string data;  // file contents
  std::string link;  // link target
  std::uint32_t mode = 0644;
};

inline TarItem file(std::string path, std::string data, std::uint32_t mode = 0644) {
  return {std::move(path), '0', std::move(data), {}, mode};
}
inline TarItem dir(std::string path) { return {std::move(path), '5', {}, {}, 0755}; }
inline TarItem symlink(std::string path, std::string target) { return {std::move(path), '2', {}, std::move(target), 0777}; }

// The uncompressed tar stream; names longer than 100 bytes get a pax "path" record.
Bytes tar_bytes(const std::vector<TarItem>& items);
Bytes gzip(ByteView data);
inline Bytes tar_gz(const std::vector<TarItem>& items) { return gzip(tar_bytes(items)); }

}  // namespace zr::framework::updater::testing
