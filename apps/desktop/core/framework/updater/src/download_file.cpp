/*
 * Makes the file a download is written to and appends each piece to it. Once created, the file has
 * no name in the folder, so the descriptor held by TempFile is the way to reach it and its space
 * is freed when the last descriptor closes.
 */
#include "download_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zr::framework::updater::detail {

Result<TempFile> TempFile::create(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder / ".download-XXXXXX").string();
    // mkostemp writes the chosen name back into `name`, so the unlink below removes the right
    // entry.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return fail("falha ao criar o arquivo do download em " + folder.string(), std::strerror(errno));
  ::fchmod(fd, 0600);
  return TempFile(UniqueFd(fd));
}

Status TempFile::append(ByteView piece) {
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at `done`.
  while (done < piece.size()) {
    const ssize_t n = ::write(fd_.get(), piece.data() + done, piece.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("falha ao gravar o download", std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  size_ += piece.size();
  return {};
}

}  // namespace zr::framework::updater::detail
