#include "asset_response.hpp"

#include "local_origin.hpp"

namespace zr::framework::gtk {
namespace {

// The response's headers replace WebKit's own, so the content type is one of them: without it
// a style sheet served with "X-Content-Type-Options: nosniff" is dropped unparsed.
HeaderList headers_for(const std::string& content_type, const HeaderList& extra_headers) {
  HeaderList headers{{"Content-Type", content_type}};
  headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
  return headers;
}

AssetResponse answer(int status, std::string content_type, std::string body, const HeaderList& extra_headers) {
  HeaderList headers = headers_for(content_type, extra_headers);
  return AssetResponse{status, std::move(content_type), std::move(body), std::move(headers)};
}

AssetResponse plain_error(int status, std::string text, const HeaderList& extra_headers) {
  return answer(status, "text/plain; charset=utf-8", std::move(text), extra_headers);
}

}  // namespace

AssetResponse answer_asset_request(const AssetBundle& bundle, const HeaderList& extra_headers, std::string_view uri) {
  std::optional<std::string> path = local_path(uri);
  if (!path) return plain_error(404, "não encontrado", extra_headers);
  // WebKit sends no fragment, but a URI handed in by other code might carry one.
  if (const std::size_t hash = path->find('#'); hash != std::string::npos) path->resize(hash);

  const std::string key = asset_key_for_request(*path);
  const std::optional<AssetEntry> entry = bundle.find(key);
  if (!entry) return plain_error(404, "não encontrado", extra_headers);

  Result<std::string> bytes = decompress(*entry);
  if (!bytes) return plain_error(500, "arquivo da página corrompido", extra_headers);
  return answer(200, std::string(mime_for_path(key)), std::move(bytes.value()), extra_headers);
}

}  // namespace zr::framework::gtk
