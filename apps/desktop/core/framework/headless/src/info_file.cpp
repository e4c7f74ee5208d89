/*
 * Builds the info file's text, puts it on disk for its owner only, and takes it away at the end of
 * the run. Removal compares whole contents, so the caller must keep the very string it wrote.
 */
#include "info_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "zr/base/file_io.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::framework::headless {

std::string info_file_text(const std::string& base, const std::string& token) {
  // The ordered type keeps "base" ahead of "token"; the plain JSON type would sort the keys.
  const nlohmann::ordered_json info = {{"base", base}, {"token", token}};
  return info.dump() + "\n";
}

Status write_secret_file(const std::filesystem::path& dir, const std::string& name, const std::string& contents) {
  const std::string label = "gravando " + name;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("criando o diretório de dados " + dir.string(), ec.message());
    // Only a directory that was missing is narrowed to its owner; one that already existed keeps
    // its rights.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  return replace_file(dir / name, contents, 0600, label);
}

}  // namespace zr::framework::headless

namespace zr::framework::headless {

void remove_file_holding(const std::filesystem::path& dir, const std::string& name, const std::string& contents) {
  const std::filesystem::path target = dir / name;
  // With O_NOFOLLOW a symbolic link under this name fails to open, and is left in place like a
  // missing file.
  UniqueFd fd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return;
  // One byte more than expected, so that a longer file shows: for 80 bytes of contents up to 81
  // are read, and 81 bytes never equal 80.
  std::string held(contents.size() + 1, '\0');
  std::size_t got = 0;
  while (got < held.size()) {
    const ssize_t n = ::read(fd.get(), held.data() + got, held.size() - got);
    // An interrupted read is tried again; the end of the file or another error ends the loop, and
    // the bytes read so far are compared.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  held.resize(got);
  if (held == contents) ::unlink(target.c_str());
}

}  // namespace zr::framework::headless
