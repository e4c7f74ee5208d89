/*
 * Answers a page request by turning its path into an asset key and decompressing that entry anew
 * for each call, and builds a window's seam script around the headless transport.
 */
#include "bundle_content.hpp"

#include "zr/framework/detail/backend.hpp"
#include "zr/framework/detail/seam_sources.hpp"

namespace zr::framework::headless {

Result<std::optional<PageFile>> BundleContent::file(std::string_view request_path) const {
  const std::string key = asset_key_for_request(request_path);
  const auto entry = assets_.find(key);
  // No entry is a success without a file, while a failed decompression is an error, so the caller
  // can tell the two apart.
  if (!entry) return std::optional<PageFile>{};
  auto body = decompress(*entry);
  if (!body) return fail(body.error());
  return std::optional<PageFile>{PageFile{std::move(*body), std::string(mime_for_path(key))}};
}

std::string BundleContent::seam_script(const std::string& label) const {
  // The transport is one of the seam scripts compiled into the framework (src/seam/).
  return detail::seam_script(label, detail::seam_source("transport_headless.js").value_or(""));
}

}  // namespace zr::framework::headless
