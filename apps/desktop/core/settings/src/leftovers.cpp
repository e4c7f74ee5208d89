#include "zr/settings/leftovers.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "zr/base/file_io.hpp"
#include "zr/base/log.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/settings/settings.hpp"

namespace zr::settings {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::store";

}  // namespace

std::vector<std::string> remove_stale_temporary_files(const std::filesystem::path& data_dir) {
  constexpr std::string_view kStores[] = {kSettingsFileName, kRecentsFileName, kAccessFileName, kSecretsFileName,
                                          crypto::kIdentityFileName};
  auto log = log::get(kLogTarget);
  std::vector<std::string> removed;
  for (std::string_view store : kStores) {
    const std::string name = std::string(store) + ".tmp";
    const std::filesystem::path path = data_dir / name;
    // unlink, not remove: a folder under the name is not ours to delete.
    if (::unlink(path.c_str()) == 0) {
      log->info("removido {}, deixado por uma gravação interrompida", name);
      removed.push_back(name);
    } else if (errno != ENOENT && errno != EISDIR && errno != ENOTDIR) {
      log->warn("não foi possível remover {}: {}", path.string(), os_error(errno));
    }
  }
  return removed;
}

}  // namespace zr::settings
