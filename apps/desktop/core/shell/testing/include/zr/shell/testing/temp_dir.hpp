#pragma once
// A fresh temporary directory per test, removed with everything in it afterwards, and a way to
// make one store's next save fail (a non-empty folder where its temporary file would go; this
// works for root too, unlike permission bits).
#include <filesystem>
#include <string>

#include "zr/base/testing/temp_dir.hpp"

namespace zr::shell::testing {

class TempDir : public zr::TempDir {
 public:
  TempDir() : zr::TempDir("zr-shell") {}

  void block_writes_of(const std::string& name) const {
    std::filesystem::create_directories(path() / (name + ".tmp") / "x");
  }
  void unblock_writes_of(const std::string& name) const { std::filesystem::remove_all(path() / (name + ".tmp")); }
};

}  // namespace zr::shell::testing
