/*
 * Works out the user's data and configuration folders from the XDG variables, falling back to
 * fixed folders under the home directory. Home itself comes from HOME, then from the user
 * database. The paths are only computed: nothing here creates a folder or checks that it exists.
 */
#include "user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace zr::framework::detail {
namespace {

// Only an absolute path counts: the rules say a relative one is to be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero return with found still null means that the user has no entry. The strings of entry
  // live in buffer, so the path is built before buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return fail("não foi possível encontrar a pasta pessoal do usuário");
}

Result<std::filesystem::path> base_dir(const char* variable, const char* under_home) {
  if (auto dir = absolute_env(variable)) return *dir;
  auto home = home_dir();
  if (!home) return home;
  return home.value() / under_home;
}

}  // namespace

Result<std::filesystem::path> data_dir_for(std::string_view identifier) {
  // The identifier must be a single path component: ".." or "a/b" would name a folder other than a
  // direct child of the base.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos || identifier.find('\0') != std::string_view::npos) {
    return fail("identificador do aplicativo inválido para uma pasta: " + std::string(identifier));
  }
  auto base = base_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return base.value() / std::string(identifier);
}

Result<std::filesystem::path> config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace zr::framework::detail
