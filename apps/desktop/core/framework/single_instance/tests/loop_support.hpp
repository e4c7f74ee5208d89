#pragma once
// Test helpers: a private temporary folder, and running this thread's default main context
// until something has happened.
#include <chrono>
#include <filesystem>
#include <functional>

#include "zr/base/testing/temp_dir.hpp"

namespace zr::framework::single_instance::testing {

using namespace std::chrono_literals;

// A fresh 0700 folder under the temporary directory, removed with everything in it.
struct TempFolder : TempDir {
  TempFolder() : TempDir("zr-instance") {}
};

// Dispatches the default main context until `done()` holds or `limit` has passed.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

}  // namespace zr::framework::single_instance::testing
