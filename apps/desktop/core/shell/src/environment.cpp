#include "zr/shell/environment.hpp"

#include <cstdlib>

#include "zr/protocol/utf8.hpp"
#include "zr/shell/build_context.hpp"

namespace zr::shell {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::string text(value);
  if (protocol::utf8_fault(text)) return std::nullopt;
  return text;
}

std::optional<std::filesystem::path> data_dir_override() {
  auto value = env_value("ZAVEL_REMOTE_DATA_DIR");
  if (!value) return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::string> auto_connect_target() { return env_value("ZAVEL_AUTO_CONNECT"); }

std::optional<std::string> compositing_override() { return env_value("ZAVEL_COMPOSITING"); }

Result<std::filesystem::path> per_user_data_dir() {
  // An XDG folder given by a relative path is to be ignored, as the base-directory rules say.
  if (auto data_home = env_value("XDG_DATA_HOME"); data_home && std::filesystem::path(*data_home).is_absolute()) {
    return std::filesystem::path(*data_home) / kIdentifier;
  }
  auto home = env_value("HOME");
  if (!home) return fail("diretório de dados", "HOME não está definido");
  return std::filesystem::path(*home) / ".local" / "share" / kIdentifier;
}

}  // namespace zr::shell
