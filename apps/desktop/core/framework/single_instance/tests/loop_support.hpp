#pragma once
// Test helpers: a private temporary folder, and running this thread's default main context
// until something has happened.
#include <chrono>
#include <filesystem>
#include <functional>

namespace zr::framework::single_instance::testing {

using namespace std::chrono_literals;

// A fresh 0700 folder under the temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Dispatches the default main context until `done()` holds or `limit` has passed.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

}  // namespace zr::framework::single_instance::testing
