#pragma once
// A fresh data directory per test, removed with everything in it afterwards.
#include "zr/base/testing/temp_dir.hpp"

namespace zr::settings::testing {

struct TestDir : TempDir {
  TestDir() : TempDir("zr-settings") {}
};

}  // namespace zr::settings::testing
