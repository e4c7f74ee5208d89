#include "store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "zr/base/file_io.hpp"
#include "zr/base/log.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::settings::detail {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::store";

void sync_directory(const std::filesystem::path& dir) {
  // Best effort: makes the rename itself durable; some file systems refuse it.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Creates `path` afresh (an old file or link of that name is removed first, so neither its
// mode nor its target carries over), writes the data and flushes it to disk.
Status write_new_file(const std::filesystem::path& path, std::string_view data, mode_t mode,
                      bool exact_mode) {
  const std::string label = "gravando " + path.filename().string();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(label, os_error(errno));
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return fail(label, os_error(errno));
  // Only for a copy that must match another file's mode, which the umask may have narrowed;
  // the new file is still empty here.
  if (exact_mode && ::fchmod(fd.get(), mode) != 0) return fail(label, os_error(errno));
  if (!write_all(fd.get(), data) || ::fsync(fd.get()) != 0 || !fd.close()) {
    const int code = errno;
    ::unlink(path.c_str());
    return fail(label, os_error(code));
  }
  return {};
}

// Keeps a store that exists but does not read as `<name>.bad` before it is replaced.
Status keep_unreadable_store(const std::filesystem::path& store, const std::filesystem::path& bad,
                             const std::function<bool(std::string_view)>& reads) {
  FileRead current = read_store_file(store);
  if (current.outcome == FileRead::Outcome::Missing) return {};
  if (current.outcome == FileRead::Outcome::Read) {
    if (reads(current.bytes)) return {};
    if (Status kept = write_new_file(bad, current.bytes, current.mode, true); !kept) return kept;
  } else {
    // A folder in the store's place is left alone (the save then fails); any other entry
    // whose bytes cannot be read (an unreadable file, a FIFO, a socket, a link to one) is moved
    // aside itself.
    struct stat info{};
    if (::lstat(store.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    if (::rename(store.c_str(), bad.c_str()) != 0) {
      return fail("gravando " + bad.filename().string(), os_error(errno));
    }
  }
  zr::log::get(kLogTarget)->warn("{} could not be read; its old content was kept as {}",
                                 store.string(), bad.string());
  return {};
}

}  // namespace

FileRead read_store_file(const std::filesystem::path& path) {
  FileRead result;
  // O_NONBLOCK: a FIFO (or a device) under a store's name must not hang the open; anything but
  // a regular file is then refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    result.outcome = errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Unreadable;
    return result;
  }
  result.outcome = FileRead::Outcome::Unreadable;
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxStoreFileBytes) {
    return result;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return result;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxStoreFileBytes) return result;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  result.outcome = FileRead::Outcome::Read;
  result.bytes = std::move(bytes);
  result.mode = info.st_mode & 07777;
  return result;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  FileRead read = read_store_file(path);
  if (read.outcome != FileRead::Outcome::Read) return std::nullopt;
  return std::move(read.bytes);
}

Status write_store_file(const std::filesystem::path& data_dir, std::string_view name,
                        std::string_view contents, FileSecrecy secrecy,
                        const std::function<bool(std::string_view)>& reads) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return fail("criando o diretório de dados " + data_dir.string(), ec.message());

  const std::filesystem::path store = data_dir / std::string(name);
  const std::filesystem::path temp = data_dir / (std::string(name) + ".tmp");
  const std::filesystem::path bad = data_dir / (std::string(name) + ".bad");

  if (Status kept = keep_unreadable_store(store, bad, reads); !kept) return kept;

  const mode_t mode = secrecy == FileSecrecy::Secret ? 0600 : 0666;
  if (Status written = write_new_file(temp, contents, mode, false); !written) return written;
  if (::rename(temp.c_str(), store.c_str()) != 0) {
    return fail("gravando " + std::string(name), os_error(errno));
  }
  sync_directory(data_dir);
  return {};
}

}  // namespace zr::settings::detail
