#include "bundle_content.hpp"

#include "transport_script.hpp"
#include "zr/framework/detail/backend.hpp"

namespace zr::framework::headless {

Result<std::optional<PageFile>> BundleContent::file(std::string_view request_path) const {
  const std::string key = asset_key_for_request(request_path);
  const auto entry = assets_.find(key);
  if (!entry) return std::optional<PageFile>{};
  auto body = decompress(*entry);
  if (!body) return fail(body.error());
  return std::optional<PageFile>{PageFile{std::move(*body), std::string(mime_for_path(key))}};
}

std::string BundleContent::seam_script(const std::string& label) const {
  return detail::seam_script(label, transport_headless_js());
}

}  // namespace zr::framework::headless
