#pragma once
// The page files compiled into the program: a fixed table from absolute path ("/index.html") to
// the file's Brotli-compressed bytes, generated at build time from apps/desktop/web/.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework {

struct AssetEntry {
  std::string_view path;                  // "/index.html", "/assets/app.js", ...
  std::span<const std::uint8_t> brotli;   // compressed bytes
  std::size_t size = 0;                   // uncompressed length
};

class AssetBundle {
 public:
  AssetBundle() = default;
  // `script_hash` is "'sha256-<base64>'" over the uncompressed page script.
  AssetBundle(std::vector<AssetEntry> entries, std::string script_hash)
      : entries_(std::move(entries)), script_hash_(std::move(script_hash)) {}

  // Exact key lookup.
  std::optional<AssetEntry> find(std::string_view path) const;
  const std::vector<AssetEntry>& entries() const { return entries_; }
  const std::string& script_hash() const { return script_hash_; }

 private:
  std::vector<AssetEntry> entries_;
  std::string script_hash_;
};

// What a request path names in the bundle: the query is dropped, "/" and "/index.html" and
// "index.html" all name "/index.html", other paths must start with "/".
std::string asset_key_for_request(std::string_view request_path);
// "text/html", "text/javascript", "text/css", "font/woff2", "image/svg+xml", "image/png", ...;
// "application/octet-stream" for an unknown extension.
std::string_view mime_for_path(std::string_view path);
// The uncompressed bytes of an entry; fails only on a corrupt table.
Result<std::string> decompress(const AssetEntry& entry);

// The bundle generated from apps/desktop/web/ (defined by the generated source).
const AssetBundle& embedded_assets();

}  // namespace zr::framework
