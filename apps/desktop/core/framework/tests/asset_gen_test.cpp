#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "zr/base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class AssetGen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "site/assets");
    std::ofstream(root_ / "site/index.html") << "<!doctype html>";
    std::ofstream(root_ / "site/assets/app.js") << "export {};";
  }
  // The tool's exit code.
  int run(const std::string& arguments) {
    const std::string command = std::string(ZR_ASSET_GEN) + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string bundle_args(const std::string& entry, const std::string& function = "zr::t::assets") {
    return "bundle --dir " + (root_ / "site").string() + " --entry " + entry + " --function " + function +
           " --out " + out().string();
  }
  fs::path out() const { return root_ / "bundle.cpp"; }
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  zr::TempDir temp_{"zr-asset-gen"};
  fs::path root_ = temp_.path();
};

TEST_F(AssetGen, WritesABundleAndLeavesAnUnchangedOneAlone) {
  ASSERT_EQ(run(bundle_args("/assets/app.js")), 0);
  const std::string first = read(out());
  EXPECT_NE(first.find("namespace zr::t {"), std::string::npos);
  EXPECT_NE(first.find("\"/assets/app.js\""), std::string::npos);
  EXPECT_NE(first.find("'sha256-"), std::string::npos);

  const auto written = fs::last_write_time(out());
  fs::last_write_time(out(), written - std::chrono::hours(1));
  ASSERT_EQ(run(bundle_args("/assets/app.js")), 0);
  EXPECT_EQ(fs::last_write_time(out()), written - std::chrono::hours(1));  // same text: not rewritten

  std::ofstream(root_ / "site/assets/app.js") << "export const x = 1;";
  ASSERT_EQ(run(bundle_args("/assets/app.js")), 0);
  EXPECT_NE(read(out()), first);
}

TEST_F(AssetGen, RefusesAMissingEntryOrABadName) {
  EXPECT_EQ(run(bundle_args("/assets/missing.js")), 1);
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(run(bundle_args("/assets/app.js", "zr::1bad")), 2);
  EXPECT_EQ(run(bundle_args("/assets/app.js", "zr::")), 2);
  EXPECT_EQ(run("bundle --dir " + (root_ / "nope").string() + " --function f --out " + out().string()), 1);
  EXPECT_EQ(run("unknown --function f --out " + out().string()), 2);
}

}  // namespace
