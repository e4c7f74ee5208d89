// Unpacking a release archive into a fresh folder. Every entry is created relative to folder
// descriptors opened without following links, so no entry can reach through a link (or a
// later entry through an earlier one) to a place outside the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/unique_fd.hpp"
#include "zr/framework/updater/install.hpp"
#include "zr/framework/updater/tar_reader.hpp"

namespace zr::framework::updater {
namespace {

Failure<Error> refused(const std::string& why, const std::string& path) {
  return fail("pacote recusado: " + why, path.substr(0, 300));
}

Failure<Error> io_failure(const std::string& what, const std::string& path) {
  return fail("falha ao desempacotar " + path.substr(0, 300), what + ": " + std::strerror(errno));
}

// The entry's path as plain components: "./" and empty components dropped; absolute paths
// and ".." refused.
Result<std::vector<std::string>> components(const std::string& path) {
  if (path.empty()) return refused("entrada sem nome", path);
  if (path.front() == '/') return refused("caminho absoluto", path);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") return refused("caminho com \"..\"", path);
    if (!part.empty() && part != ".") out.push_back(part);
    start = slash + 1;
  }
  return out;
}

// A link target stays inside the folder when it is relative, climbs out of the link's own
// folder only with leading ".." (never further than that folder's depth) and never climbs
// again after going down. Links to links are then inside too, whatever they point at.
bool link_stays_inside(const std::string& target, std::size_t link_depth) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t ups = 0;
  bool descended = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string part = target.substr(start, slash - start);
    if (part == "..") {
      if (descended) return false;
      ++ups;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    start = slash + 1;
  }
  return ups <= link_depth;
}

class Unpacker {
 public:
  Unpacker(int root, const UnpackLimits& limits) : root_(root), limits_(limits) {}

  Status add(TarReader& reader, const TarEntry& entry) {
    if (++entries_ > limits_.max_entries) return refused("entradas demais", entry.path);
    auto parts = components(entry.path);
    if (!parts) return fail(parts.error());
    if (parts->empty()) {
      if (entry.type == TarEntry::Type::Directory) return {};  // "./" itself
      return refused("entrada sem nome", entry.path);
    }
    const std::string name = parts->back();
    parts->pop_back();
    auto parent = open_parent(*parts, entry.path);
    if (!parent) return fail(parent.error());
    const int dir = parent->get();
    switch (entry.type) {
      case TarEntry::Type::Directory: return make_dir(dir, name, entry.path);
      case TarEntry::Type::File: return write_file(reader, dir, name, entry);
      case TarEntry::Type::Symlink:
        if (!link_stays_inside(entry.link_target, parts->size())) return refused("link que sai da pasta", entry.path);
        if (::symlinkat(entry.link_target.c_str(), dir, name.c_str()) != 0) return io_failure("link", entry.path);
        return {};
      case TarEntry::Type::HardLink: return refused("link físico", entry.path);
      case TarEntry::Type::Other: return refused("arquivo especial", entry.path);
    }
    return refused("tipo desconhecido", entry.path);
  }

 private:
  // The entry's folder, made where missing; a component that is a link (or a file) fails.
  Result<UniqueFd> open_parent(const std::vector<std::string>& parts, const std::string& path) {
    UniqueFd current(::dup(root_));
    if (!current.valid()) return io_failure("pasta", path);
    for (const std::string& part : parts) {
      // An existing name is checked by the open below, which refuses links and files.
      if (::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return io_failure("pasta", path);
      UniqueFd next(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) return refused("caminho através de um link ou arquivo", path);
      current = std::move(next);
    }
    return current;
  }

  Status make_dir(int dir, const std::string& name, const std::string& path) {
    if (::mkdirat(dir, name.c_str(), 0755) == 0) return {};
    struct stat st {};
    if (errno == EEXIST && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return {};
    if (errno == EEXIST) return refused("entrada repetida", path);
    return io_failure("pasta", path);
  }

  Status write_file(TarReader& reader, int dir, const std::string& name, const TarEntry& entry) {
    if (entry.size > limits_.max_bytes - bytes_) return refused("conteúdo grande demais", entry.path);
    bytes_ += entry.size;
    // Owner read/write always; execute bits kept; never set-id or writable by others.
    const mode_t mode = static_cast<mode_t>((entry.mode & 0755) | 0600);
    UniqueFd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid()) {
      if (errno == EEXIST) return refused("entrada repetida", entry.path);
      return io_failure("arquivo", entry.path);
    }
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      auto n = reader.read(buffer);
      if (!n) return fail(n.error());
      if (*n == 0) break;
      std::size_t done = 0;
      while (done < *n) {
        const ssize_t w = ::write(out.get(), buffer.data() + done, *n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return io_failure("gravação", entry.path);
        done += static_cast<std::size_t>(w);
      }
    }
    if (::fchmod(out.get(), mode) != 0 || !out.close()) return io_failure("gravação", entry.path);
    return {};
  }

  int root_;
  const UnpackLimits& limits_;
  std::size_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

Status unpack_into(int archive_fd, int root, const UnpackLimits& limits) {
  std::uint64_t offset = 0;
  TarReader reader([archive_fd, &offset](std::span<std::uint8_t> out) -> Result<std::size_t> {
    for (;;) {
      const ssize_t n = ::pread(archive_fd, out.data(), out.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("falha ao ler o pacote", std::strerror(errno));
      offset += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  });
  Unpacker unpacker(root, limits);
  for (;;) {
    auto entry = reader.next();
    if (!entry) return fail(entry.error());
    if (!*entry) return {};
    if (auto s = unpacker.add(reader, **entry); !s) return s;
  }
}

}  // namespace

Status unpack_archive(int archive_fd, const std::filesystem::path& target, const UnpackLimits& limits) {
  if (::mkdir(target.c_str(), 0755) != 0) return io_failure("pasta", target.string());
  UniqueFd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Status result = root.valid() ? unpack_into(archive_fd, root.get(), limits) : io_failure("pasta", target.string());
  if (!result) {
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);  // does not follow the links it meets
  }
  return result;
}

}  // namespace zr::framework::updater
