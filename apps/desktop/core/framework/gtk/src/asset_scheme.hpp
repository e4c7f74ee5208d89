#pragma once
// The custom URI scheme our pages are served from: registered on one web context, answering from
// the asset bundle, and declared secure and CORS-enabled so module scripts and storage work as
// they do on a secure web origin.
#include <webkit2/webkit2.h>

#include "asset_response.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::gtk {

// The bundle and headers are copied into the scheme handler, which the context keeps until it
// goes; the bundle's bytes themselves must outlive the context.
void register_asset_scheme(WebKitWebContext* context, AssetBundle bundle, HeaderList headers);

}  // namespace zr::framework::gtk
