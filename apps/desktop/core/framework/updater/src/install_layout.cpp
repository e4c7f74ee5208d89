// Where the running program sits in the versions folder, and the switch to a new version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "zr/base/bytes.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/framework/updater/install.hpp"
#include "zr/framework/updater/updater.hpp"
#include "zr/framework/versions_layout.hpp"

namespace zr::framework::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCurrent = "current";
static_assert(kCurrentLink == kCurrent);

std::string random_suffix() {
  const auto bytes = crypto::random_array<6>();
  return to_hex(bytes);
}

Failure<Error> io_failure(const std::string& what) { return fail("falha ao instalar a atualização", what + ": " + std::strerror(errno)); }

// What an install that was cut short (a crash, a power cut) left: work folders and links whose
// names start with a dot. The versions themselves and `current` are never touched here.
void remove_leftovers(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".staging-") || name.starts_with(".old-") || name.starts_with(".current-")) {
      leftovers.push_back(entry.path());
    }
  }
  for (const auto& path : leftovers) fs::remove_all(path, ec);
}

}  // namespace

Result<InstallLayout> locate_install(const fs::path& data_dir, const fs::path& running_program) {
  auto versioned = versioned_program(data_dir, running_program);
  if (!versioned) {
    return fail(std::string(kNotInstalledByUpdater), "o programa está em " + running_program.string() + ", fora de " +
                                                         (data_dir / kVersionsFolder).string());
  }
  InstallLayout layout{versioned->versions_dir, versioned->version, versioned->inside};
  const fs::path& root = layout.versions_dir;
  if (::access(root.c_str(), W_OK) != 0) return fail("a pasta de versões não pode ser alterada", root.string());
  return layout;
}

Result<fs::path> install_release(const InstallLayout& layout, std::string_view version, const DownloadedFile& archive,
                                 const UnpackLimits& limits) {
  const std::string name(version);
  if (name.empty() || name.starts_with(".") || name == kCurrent || name.find('/') != std::string::npos) {
    return fail("nome de versão impróprio para uma pasta", name);
  }
  if (name == layout.running_version) return fail("esta versão já está em uso", name);
  const fs::path& root = layout.versions_dir;
  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return io_failure(root.string());

  remove_leftovers(root);
  const std::string staging = ".staging-" + random_suffix();
  if (auto s = unpack_archive(archive.fd(), root / staging, limits); !s) return fail(s.error());
  std::error_code ec;
  const auto discard_staging = [&] { fs::remove_all(root / staging, ec); };

  struct stat st {};
  const fs::path program = fs::path(staging) / layout.program;
  if (::fstatat(dir.get(), program.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & S_IXUSR) == 0) {
    discard_staging();
    return fail("o pacote não contém o programa", layout.program.string());
  }
  ::syncfs(dir.get());

  // A folder of this version left by an earlier attempt is replaced (it is not the running one).
  if (::renameat(dir.get(), staging.c_str(), dir.get(), name.c_str()) != 0) {
    if (errno != EEXIST && errno != ENOTEMPTY) {
      const auto failure = io_failure(name);
      discard_staging();
      return failure;
    }
    const std::string old = ".old-" + random_suffix();
    if (::renameat(dir.get(), name.c_str(), dir.get(), old.c_str()) != 0 ||
        ::renameat(dir.get(), staging.c_str(), dir.get(), name.c_str()) != 0) {
      const auto failure = io_failure(name);
      discard_staging();
      return failure;
    }
    fs::remove_all(root / old, ec);
  }

  // `current` changes in one rename: a start at any moment finds the old or the new version.
  const std::string link = ".current-" + random_suffix();
  if (::symlinkat(name.c_str(), dir.get(), link.c_str()) != 0) return io_failure(kCurrent);
  if (::renameat(dir.get(), link.c_str(), dir.get(), kCurrent) != 0) {
    const auto failure = io_failure(kCurrent);
    ::unlinkat(dir.get(), link.c_str(), 0);
    return failure;
  }
  ::fsync(dir.get());
  return root / name / layout.program;
}

}  // namespace zr::framework::updater
