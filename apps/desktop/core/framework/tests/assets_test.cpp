#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "zr/base/base64.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::testing {
const AssetBundle& fixture_assets();
}

namespace zr::framework {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string sha256_hash(std::string_view text) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return "'sha256-" + base64::encode(ByteView(digest, length)) + "'";
}

TEST(AssetKey, MapsRequestPathsToKeys) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"/?x=1", "/index.html"},
      {"index.html?v=2", "/index.html"},
      {"/assets/app.js?v=3", "/assets/app.js"},
      {"/assets/app.js#top", "/assets/app.js"},
      {"/a/b/c.css", "/a/b/c.css"},
      {"assets/app.js", ""},      // relative: names no key
      {"../etc/passwd", ""},
      {"?/index.html", "/index.html"},  // the query is not part of the path
      {"/../secret", "/../secret"},     // a key, which no bundle holds
  };
  for (const auto& [request, key] : cases) EXPECT_EQ(asset_key_for_request(request), key) << request;
}

TEST(AssetMime, FollowsTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},         {"/assets/app.js", "text/javascript"},
      {"/assets/mod.mjs", "text/javascript"}, {"/assets/app.css", "text/css"},
      {"/data.json", "application/json"},   {"/icon.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},           {"/fonts/inter.woff2", "font/woff2"},
      {"/favicon.ico", "image/x-icon"},     {"/notes.txt", "text/plain"},
      {"/INDEX.HTML", "text/html"},         {"/archive.tar.gz", "application/octet-stream"},
      {"/noextension", "application/octet-stream"}, {"/dir.js/file", "application/octet-stream"},
      {"/.html", "text/html"},              {"/trailing.", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_for_path(path), mime) << path;
}

TEST(AssetBundleGenerated, HoldsEveryFixtureFileCompressed) {
  const fs::path dir = ZR_FIXTURE_BUNDLE_DIR;
  std::set<std::string> expected;
  for (const auto& file : fs::recursive_directory_iterator(dir)) {
    if (file.is_regular_file()) expected.insert("/" + file.path().lexically_relative(dir).generic_string());
  }
  const AssetBundle& bundle = testing::fixture_assets();
  std::set<std::string> keys;
  for (const AssetEntry& entry : bundle.entries()) {
    keys.insert(std::string(entry.path));
    const std::string original = read_file(dir / fs::path(std::string(entry.path.substr(1))));
    EXPECT_EQ(entry.size, original.size()) << entry.path;
    auto bytes = decompress(entry);
    ASSERT_TRUE(bytes) << entry.path;
    EXPECT_EQ(bytes.value(), original) << entry.path;
  }
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(keys.contains("/sub dir/olá.txt"));
  EXPECT_EQ(bundle.script_hash(), sha256_hash(read_file(dir / "assets/app.js")));

  ASSERT_TRUE(bundle.find("/index.html"));
  EXPECT_EQ(bundle.find("/index.html")->path, "/index.html");
  EXPECT_FALSE(bundle.find("/missing.js"));
  EXPECT_FALSE(bundle.find("index.html"));  // exact keys only
}

TEST(AssetBundleGenerated, ThePageBundleServesItsDocument) {
  const fs::path dir = ZR_WEB_PUBLIC_DIR;
  auto index = embedded_assets().find(asset_key_for_request("/"));
  ASSERT_TRUE(index);
  auto bytes = decompress(*index);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), read_file(dir / "index.html"));
  EXPECT_EQ(embedded_assets().script_hash(), sha256_hash(read_file(dir / "assets/app.js")));
}

TEST(AssetDecompress, RefusesACorruptTable) {
  const AssetEntry good = *testing::fixture_assets().find("/index.html");
  std::vector<std::uint8_t> flipped(good.brotli.begin(), good.brotli.end());
  flipped[flipped.size() / 2] ^= 0x55;
  const std::vector<std::uint8_t> garbage = {0xde, 0xad, 0xbe, 0xef};
  const AssetEntry cases[] = {
      {good.path, good.brotli.first(good.brotli.size() - 1), good.size},  // truncated
      {good.path, good.brotli, good.size + 1},                            // shorter than announced
      {good.path, good.brotli, good.size - 1},                            // longer than announced
      {good.path, garbage, 4},
      {good.path, {}, 0},
  };
  for (const AssetEntry& entry : cases) {
    auto bytes = decompress(entry);
    ASSERT_FALSE(bytes) << entry.size;
    EXPECT_EQ(bytes.error().message, "arquivo da página corrompido: /index.html");
  }
  // Flipped bits either fail or yield other bytes; never the original, never a crash.
  auto changed = decompress({good.path, flipped, good.size});
  if (changed) {
    EXPECT_NE(changed.value(), decompress(good).value());
  }
}

TEST(AssetDecompress, AnEmptyFileRoundTrips) {
  auto entry = testing::fixture_assets().find("/assets/empty.txt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 0u);
  auto bytes = decompress(*entry);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value(), "");
}

}  // namespace
}  // namespace zr::framework
