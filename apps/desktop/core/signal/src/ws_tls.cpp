// WebSocket over TLS, for "wss" URLs. The server's certificate must chain to a trusted root and
// name the host: by DNS name (with SNI) for a host name, by IP address for an IP literal.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "ws_stream_impl.hpp"

namespace zr::signal::detail {
namespace {

namespace ssl = asio::ssl;
using TlsLayer = beast::ssl_stream<beast::tcp_stream>;

bool is_tls_truncation(const boost::system::error_code& ec) { return ec == ssl::error::stream_truncated; }

// The library's text, plus OpenSSL's reason when certificate verification failed.
std::string describe_tls_error(const boost::system::error_code& ec, SSL* handle) {
  std::string text = describe_open_error(ec);
  const long verify = SSL_get_verify_result(handle);
  if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
  return text;
}

}  // namespace

asio::awaitable<OpenResult> open_tls(asio::any_io_executor strand, WsUrl url, OpenOptions options) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  context->set_verify_mode(ssl::verify_peer);
  if (options.ca_file) {
    context->load_verify_file(*options.ca_file, ec);
  } else {
    context->set_default_verify_paths(ec);  // honours SSL_CERT_FILE and SSL_CERT_DIR
  }
  if (ec) co_return Failure<std::string>{"certificados confiáveis indisponíveis: " + ec.message()};

  auto endpoints = co_await resolve(strand, url, options.deadline);
  if (!endpoints) co_return Failure<std::string>{endpoints.error()};

  auto state = std::make_shared<WsState<TlsLayer>>(strand, context, strand, *context);
  state->is_clean_end = &is_tls_truncation;
  SSL* handle = state->ws.next_layer().native_handle();
  if (url.host_is_ip) {
    // No SNI for an address; the certificate must carry the address itself.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.host.c_str()) != 1) {
      co_return Failure<std::string>{"endereço inválido: " + url.host};
    }
  } else if (SSL_set_tlsext_host_name(handle, url.host.c_str()) != 1 || SSL_set1_host(handle, url.host.c_str()) != 1) {
    co_return Failure<std::string>{"nome de servidor inválido: " + url.host};
  }

  auto& tcp = beast::get_lowest_layer(state->ws);
  tcp.expires_at(options.deadline);
  auto outcome_connect_ec = co_await tcp.async_connect(*endpoints, kTuple);
  auto& [connect_ec, endpoint] = outcome_connect_ec;
  if (connect_ec) co_return Failure<std::string>{describe_open_error(connect_ec)};
  auto outcome_tls_ec = co_await state->ws.next_layer().async_handshake(ssl::stream_base::client, kTuple);
  auto& [tls_ec] = outcome_tls_ec;
  if (tls_ec) co_return Failure<std::string>{describe_tls_error(tls_ec, handle)};
  auto outcome_handshake_ec = co_await state->ws.async_handshake(host_header(url), url.target, kTuple);
  auto& [handshake_ec] = outcome_handshake_ec;
  if (handshake_ec) co_return Failure<std::string>{describe_open_error(handshake_ec)};
  co_return std::unique_ptr<WsConnection>(new BeastConnection<TlsLayer>(std::move(state), options));
}

}  // namespace zr::signal::detail
