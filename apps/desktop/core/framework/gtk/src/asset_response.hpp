#pragma once
// What the asset scheme answers for one request, worked out without WebKit so it can be tested
// on its own: the status, the content type, the body and the headers.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zr/framework/asset_bundle.hpp"

namespace zr::framework::gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  HeaderList headers;
  bool operator==(const AssetResponse&) const = default;
};

// `uri` is the whole request URI ("zr://localhost/assets/app.js?v=1"). Every answer, an error
// too, has the headers "Content-Type" and then `extra_headers` (the content-security policy); a
// path outside the bundle or a URI of another origin is 404, a table entry that does not
// decompress 500.
AssetResponse answer_asset_request(const AssetBundle& bundle, const HeaderList& extra_headers, std::string_view uri);

}  // namespace zr::framework::gtk
