// Stand-ins for the framework core's asset and seam helpers, so the backend's tests link before
// the core is part of the build. Same contracts as the declarations in the core's headers.
#include <brotli/decode.h>

#include <nlohmann/json.hpp>

#include "zr/framework/asset_bundle.hpp"
#include "zr/framework/detail/backend.hpp"

namespace zr::framework {
namespace gtk::test {
std::string_view seam_core_script();
}

// Linear scan with an exact match on the path, so the first of two equal paths wins. The entry
// comes back as a copy, but its path and bytes still refer to the bundle's storage.
std::optional<AssetEntry> AssetBundle::find(std::string_view path) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.path == path) return entry;
  }
  return std::nullopt;
}

// Without a '?' the find gives npos and the whole path is kept. "/assets/app.js?v=2" becomes
// "/assets/app.js", and "/?x=1" is cut to "/" and so becomes "/index.html".
std::string asset_key_for_request(std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find('?'));
  if (path == "/" || path == "index.html" || path.empty()) return "/index.html";
  return std::string(path);
}

std::string_view mime_for_path(std::string_view path) {
  auto ends = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

Result<std::string> decompress(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written. A stream
  // longer than entry.size fails in the decoder, and a shorter one is caught by the comparison.
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.size) {
    return fail("arquivo da página corrompido", std::string(entry.path));
  }
  return out;
}

namespace detail {
std::string seam_script(const std::string& label, std::string_view transport_js) {
  // Dumping the label as JSON quotes and escapes it, so a label with quotes stays one string
  // literal. The parentheses need the transport to be a single expression.
  return "(function () {\nconst zrLabel = " + nlohmann::json(label).dump() + ";\nconst zrTransport = (" +
         std::string(transport_js) + ");\n" + std::string(gtk::test::seam_core_script()) + "\n})();\n";
}
}  // namespace detail

}  // namespace zr::framework
