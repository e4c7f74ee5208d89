#pragma once
// The headless pages' files: the application's asset bundle, and the seam script assembled with
// the headless transport.
#include "page_content.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::headless {

class BundleContent final : public PageContent {
 public:
  BundleContent(AssetBundle assets, HeaderList headers) : assets_(std::move(assets)), headers_(std::move(headers)) {}
  Result<std::optional<PageFile>> file(std::string_view request_path) const override;
  std::string seam_script(const std::string& label) const override;
  const HeaderList& extra_headers() const override { return headers_; }

 private:
  AssetBundle assets_;
  HeaderList headers_;
};

}  // namespace zr::framework::headless
