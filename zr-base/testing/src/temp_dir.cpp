#include "zr/base/testing/temp_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zr {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  const auto open_up = [&](const std::filesystem::path& p) {
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  };
  open_up(path_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    if (!entry.is_symlink(ec)) open_up(entry.path());
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(*this / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(*this / name, ec);
}

unsigned TempDir::mode(std::string_view name) const {
  struct stat info{};
  if (::stat((*this / name).c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace zr
