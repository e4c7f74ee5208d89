#pragma once
// The one web context all windows share: website data kept on disk under the backend's data
// folder (so the page's local storage survives a restart) and our asset scheme.
#include <filesystem>

#include <webkit2/webkit2.h>

#include "asset_response.hpp"
#include "gobject_ref.hpp"
#include "zr/base/result.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::gtk {

class WebContext {
 public:
  // Creates `data_dir` (owner-only) when it is missing.
  static Result<WebContext> create(const std::filesystem::path& data_dir, AssetBundle bundle, HeaderList headers);

  WebKitWebContext* get() const { return context_.get(); }

 private:
  WebContext(GRef<WebKitWebsiteDataManager> data, GRef<WebKitWebContext> context)
      : data_(std::move(data)), context_(std::move(context)) {}
  GRef<WebKitWebsiteDataManager> data_;
  GRef<WebKitWebContext> context_;
};

}  // namespace zr::framework::gtk
