#include "zr/framework/asset_bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zr::framework {
namespace {

bool equals_lowercase(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::optional<AssetEntry> AssetBundle::find(std::string_view path) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.path == path) return entry;
  }
  return std::nullopt;
}

std::string asset_key_for_request(std::string_view request_path) {
  const std::size_t end = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, end);
  if (path.empty() || path == "/" || path == "index.html") return "/index.html";
  if (path.front() != '/') return {};  // names no key
  return std::string(path);
}

std::string_view mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"woff2", "font/woff2"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain"},
  }};
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : kTypes) {
      if (equals_lowercase(extension, known)) return type;
    }
  }
  return "application/octet-stream";
}

Result<std::string> decompress(const AssetEntry& entry) {
  // One byte more than announced, so a table that decodes to more bytes is caught too.
  std::string out(entry.size + 1, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      entry.brotli.size(), entry.brotli.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
    return fail("arquivo da página corrompido: " + std::string(entry.path));
  }
  out.resize(decoded);
  return out;
}

}  // namespace zr::framework
