#include "test_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zr::settings::testing {

TestDir::TestDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zr-settings-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TestDir::~TestDir() {
  std::error_code ec;
  // A test may have made parts unreadable; give them back so the removal works.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TestDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestDir::read(std::string_view name) const {
  std::ifstream in(path_ / std::string(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TestDir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / std::string(name));
}

unsigned TestDir::mode(std::string_view name) const {
  struct stat info{};
  if (::stat((path_ / std::string(name)).c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

}  // namespace zr::settings::testing
