/*
 * Picks the folder for the lock and the socket, then builds both paths in it. A usable runtime
 * folder is taken as it is; otherwise a per-user folder is created under the temporary root and
 * checked after mkdir, whether it is new or was there before.
 */
#include "instance_paths.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zr::framework::single_instance {
namespace {

Status check_own_folder(const std::filesystem::path& folder, uid_t uid) {
  struct stat info;
  // lstat looks at the entry itself, so a symbolic link fails the folder test below even when it
  // points to a good folder.
  if (::lstat(folder.c_str(), &info) != 0)
    return fail("pasta de execução inacessível", folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail("pasta de execução insegura", folder.string() + " não é uma pasta");
  if (info.st_uid != uid) return fail("pasta de execução insegura", folder.string() + " pertence a outro usuário");
  // Any bit for group or others refuses the folder: 0750 & 0077 leaves 0050.
  if ((info.st_mode & 0077) != 0) return fail("pasta de execução insegura", folder.string() + " aberta a outros usuários");
  return {};
}

}  // namespace

bool usable_runtime_dir(const char* value, uid_t uid) {
  if (!value || value[0] != '/') return false;
  struct stat info;
  if (::stat(value, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Looser than check_own_folder: only writing by others matters, so 0755 passes and 0770 does
  // not.
  return info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<std::filesystem::path> instance_directory(const char* xdg_runtime_dir, const std::filesystem::path& temp_root,
                                                 uid_t uid, std::string_view name) {
  if (usable_runtime_dir(xdg_runtime_dir, uid)) return std::filesystem::path(xdg_runtime_dir);
  const std::filesystem::path folder = temp_root / (std::string(name) + "-" + std::to_string(uid));
  // mkdir never follows or replaces what is there; whatever exists is checked instead.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("não foi possível criar a pasta de execução", folder.string() + ": " + std::strerror(errno));
  if (auto checked = check_own_folder(folder, uid); !checked) return fail(checked.error());
  return folder;
}

Result<InstancePaths> instance_paths(const std::filesystem::path& directory, std::string_view name) {
  // A slash would put the files in some other folder than the one chosen.
  if (name.empty() || name.find('/') != std::string_view::npos) return fail("nome de instância inválido", std::string(name));
  InstancePaths paths{directory / (std::string(name) + ".lock"), directory / (std::string(name) + ".sock")};
  // An equal size is refused too, because the terminating NUL needs a place: with the 108 bytes of
  // Linux, 107 characters fit.
  if (paths.socket.native().size() >= sizeof(sockaddr_un{}.sun_path))
    return fail("caminho do soquete longo demais", paths.socket.string());
  return paths;
}

}  // namespace zr::framework::single_instance
