#pragma once
// A fresh temporary directory per test, removed with everything in it afterwards, and a way to
// make one store's next save fail (a non-empty folder where its temporary file would go; this
// works for root too, unlike permission bits).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zr::shell::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-shell-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  void block_writes_of(const std::string& name) const {
    std::filesystem::create_directories(path_ / (name + ".tmp") / "x");
  }
  void unblock_writes_of(const std::string& name) const { std::filesystem::remove_all(path_ / (name + ".tmp")); }

 private:
  std::filesystem::path path_;
};

}  // namespace zr::shell::testing
