/*
 * Connects the asset bundle's answers to WebKit. Registration gives the web context a
 * heap-allocated AssetService, which comes back to serve as its user data; serve has
 * answer_asset_request work out the answer and wraps it in a WebKit response. The service is not
 * changed after registration, and the destroy callback registered with it deletes it.
 */
#include "asset_scheme.hpp"

#include <memory>
#include <string>

#include "gobject_ref.hpp"
#include "local_origin.hpp"

namespace zr::framework::gtk {
namespace {

struct AssetService {
  AssetBundle bundle;
  HeaderList headers;
};

// Hands the body over without copying its characters: the GBytes points into a heap string that
// its free function deletes with the last reference. The move comes before data() is read, because
// a short string keeps its characters inside the object itself.
GBytesPtr bytes_of(std::string body) {
  auto* owned = new std::string(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& service = *static_cast<const AssetService*>(data);
  AssetResponse answer = answer_asset_request(service.bundle, service.headers,
                                              webkit_uri_scheme_request_get_uri(request));
  // Read before the move below, which leaves the body's size unspecified.
  const gsize length = answer.body.size();
  GBytesPtr bytes = bytes_of(std::move(answer.body));
  // The stream keeps its own reference to the bytes, and the response one to the stream, so the
  // local holders may go before WebKit has read the body.
  GRef<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  GRef<WebKitURISchemeResponse> response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Replaces every header WebKit would set, the content type's too (see answer_asset_request).
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  // A 404 or 500 is finished this way too, so the page gets a status and a body rather than a load
  // error.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetBundle bundle, HeaderList headers) {
  const std::string scheme(kAssetScheme);
  auto* service = new AssetService{std::move(bundle), std::move(headers)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, service,
                                         [](gpointer data) { delete static_cast<AssetService*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zr::framework::gtk
