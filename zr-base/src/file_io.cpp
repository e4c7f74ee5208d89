/*
 * Replaces a file by completing a temporary copy beside it and renaming that over the target. Once
 * the temporary file is open, a failed step up to the rename removes it and returns that step's
 * errno as text. A failed folder flush is ignored, since the rename has already happened.
 */
#include "zr/base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "zr/base/unique_fd.hpp"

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

Status replace_file(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                    const std::string& label, FileMode how) {
  const std::filesystem::path temp = path.string() + ".tmp";
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return fail(label, os_error(errno));
  // O_EXCL makes the open fail if the name reappeared after the unlink, so an existing file or
  // link is never opened.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return fail(label, os_error(errno));
  // Takes the code by value, since unlink may overwrite errno before the text is made.
  const auto give_up = [&](int code) {
    ::unlink(temp.c_str());
    return fail(label, os_error(code));
  };
  if (how == FileMode::Exact && ::fchmod(fd.get(), mode) != 0) return give_up(errno);
  // The chain stops at the first failure, so errno belongs to that step. The flush must precede
  // the rename, or a crash could leave the final name on unwritten data.
  if (!write_all(fd.get(), contents) || ::fsync(fd.get()) != 0 || !fd.close()) return give_up(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(errno);
  // Makes the rename itself durable; the new file is complete either way.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

}  // namespace zr
