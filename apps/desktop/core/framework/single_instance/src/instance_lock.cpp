/*
 * Opens or creates the lock file and tries flock() without blocking, so the caller gets the locked
 * descriptor, an empty optional or an error at once.
 */
#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace zr::framework::single_instance {

Result<std::optional<UniqueFd>> try_lock(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return fail("não foi possível abrir o arquivo de trava", path.string() + ": " + std::strerror(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Held elsewhere is an ordinary outcome, not an error; fd closes here.
    if (errno == EWOULDBLOCK) return std::optional<UniqueFd>();
    return fail("não foi possível travar o arquivo de trava", path.string() + ": " + std::strerror(errno));
  }
  // The lock follows the open file, so moving the descriptor keeps it.
  return std::optional<UniqueFd>(std::move(fd));
}

}  // namespace zr::framework::single_instance
