#pragma once
// A fresh temporary directory per test, removed with everything in it afterwards.
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace zr::settings::testing {

class TestDir {
 public:
  TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
  ~TestDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Permission bits of a file of the directory.
  unsigned mode(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zr::settings::testing
