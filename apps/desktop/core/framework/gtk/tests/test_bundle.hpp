#pragma once
// Hand-made asset bundles for the backend's tests: files compressed with Brotli at run time.
#include <cstdint>
#include <string>
#include <vector>

#include "asset_response.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::gtk::test {

struct TestFile {
  std::string path;
  std::string content;
};

class TestBundle {
 public:
  explicit TestBundle(std::vector<TestFile> files);
  TestBundle(const TestBundle&) = delete;
  TestBundle& operator=(const TestBundle&) = delete;
  // Adds an entry whose bytes are not Brotli.
  void add_corrupt(std::string path);
  AssetBundle bundle() const { return AssetBundle(entries_, "'sha256-test'"); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> bytes_;
  std::vector<AssetEntry> entries_;
};

// The pages the window tests load: "/index.html" (a module script and a style sheet, and an
// inline script the content-security policy must stop), "/second.html", and "/app.html" whose
// script drives the application core through the seam and reports with the command "done".
const TestBundle& page_bundle();
// The headers the window tests serve every asset with.
HeaderList page_headers();

}  // namespace zr::framework::gtk::test
