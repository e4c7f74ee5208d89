#pragma once
// For tests: a fresh folder under the system's temporary directory, removed with everything in
// it when the object goes, and whole-file helpers for the names inside it.
#include <filesystem>
#include <string>
#include <string_view>

namespace zr {

class TempDir {
 public:
  // The folder is `<prefix>-XXXXXX`, so a leftover one says which tests made it. Throws when no
  // folder can be made: nothing a test does without one would mean anything.
  explicit TempDir(std::string_view prefix = "zr-test");
  // Parts a test made unreadable are opened up first, so the removal works.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

  void write(std::string_view name, std::string_view bytes) const;
  // The whole file; empty when it cannot be read.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Permission bits of a file (through a link, of its target); 0 when there is none.
  unsigned mode(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zr
