#include "zr/base/file_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zr {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // no progress and no reason: do not spin
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace zr
