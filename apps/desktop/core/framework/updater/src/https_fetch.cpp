// The updater's HTTPS client: lookup, TCP, TLS with certificate and host checks, one GET, the
// head, then the body piece by piece. Every wait is bounded by the request's limits: the
// connect budget, the idle budget for each read and write, and the total deadline.
#include "https_fetch.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "name_lookup.hpp"

namespace zr::framework::updater::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
using Stream = beast::ssl_stream<beast::tcp_stream>;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kPieceSize = 64 * 1024;

class Budget {
 public:
  explicit Budget(const FetchLimits& limits) : limits_(limits), deadline_(Clock::now() + limits.total) {}
  // The stage's own limit, cut short by what is left of the total.
  std::chrono::milliseconds stage(std::chrono::milliseconds limit) const {
    // Rounded up, so that a wait cut short by the deadline ends at or after it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), limit);
  }
  bool overdue() const { return Clock::now() >= deadline_; }
  const FetchLimits& limits() const { return limits_; }

 private:
  FetchLimits limits_;
  Clock::time_point deadline_;
};

struct Failing {
  const Budget& budget;
  const std::string& host;

  Failure<Error> total() const {
    return fail("a transferência de " + host + " passou do tempo máximo de " +
                std::to_string(budget.limits().total.count() / 1000) + " s");
  }
  // A time-out of a read or write: the total deadline when that is what ran out.
  Failure<Error> silent() const {
    if (budget.overdue()) return total();
    return fail("o servidor " + host + " parou de responder");
  }
  Failure<Error> connect(const boost::system::error_code& ec) const {
    if (budget.overdue()) return total();
    if (ec == beast::error::timeout) return fail("tempo esgotado ao conectar a " + host);
    return fail("falha ao conectar a " + host, ec.message());
  }
  Failure<Error> tls(const boost::system::error_code& ec, SSL* handle) const {
    if (ec == beast::error::timeout) return connect(ec);
    std::string why = ec.message();
    const long verify = SSL_get_verify_result(handle);
    if (verify != X509_V_OK) why += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
    return fail("falha na conexão segura com " + host, why);
  }
  Failure<Error> io(const boost::system::error_code& ec) const {
    if (ec == beast::error::timeout) return silent();
    return fail("falha na resposta de " + host, ec.message());
  }
};

Result<std::shared_ptr<ssl::context>> make_context(const TlsTrust& trust) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  context->set_verify_mode(ssl::verify_peer, ec);
  if (!ec) context->set_default_verify_paths(ec);
  if (!ec && trust.extra_ca_file) context->load_verify_file(trust.extra_ca_file->string(), ec);
  if (ec) return fail("certificados confiáveis indisponíveis", ec.message());
  return context;
}

bool is_clean_end(const boost::system::error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == http::error::end_of_stream;
}

asio::awaitable<Result<FetchHead>> run(FetchRequest request, FetchSink sink) {
  auto executor = co_await asio::this_coro::executor;
  const Budget budget(request.limits);
  const std::string& host = request.url.host;
  const Failing failing{budget, host};

  auto context = make_context(request.trust);
  if (!context) co_return fail(context.error());

  auto endpoints = co_await look_up(host, request.url.host_is_ip, request.url.port, budget.stage(request.limits.connect));
  if (!endpoints) co_return budget.overdue() ? failing.total() : fail(endpoints.error());

  Stream stream(executor, **context);
  SSL* handle = stream.native_handle();
  if (request.url.host_is_ip) {
    // No SNI for an address; the certificate must name the address itself.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str()) != 1) co_return fail("endereço inválido: " + host);
  } else if (SSL_set_tlsext_host_name(handle, host.c_str()) != 1 || SSL_set1_host(handle, host.c_str()) != 1) {
    co_return fail("nome de servidor inválido: " + host);
  }

  auto& tcp = beast::get_lowest_layer(stream);
  tcp.expires_after(budget.stage(request.limits.connect));
  auto connected = co_await tcp.async_connect(*endpoints, kTuple);
  auto& [connect_ec, endpoint] = connected;
  if (connect_ec) co_return failing.connect(connect_ec);
  auto secured = co_await stream.async_handshake(ssl::stream_base::client, kTuple);
  auto& [tls_ec] = secured;
  if (tls_ec) co_return failing.tls(tls_ec, handle);

  http::request<http::empty_body> get{http::verb::get, request.url.target, 11};
  get.set(http::field::host, request.url.host_header());
  get.set(http::field::user_agent, request.user_agent);
  get.set(http::field::accept, request.accept);
  get.set(http::field::accept_encoding, "identity");
  get.set(http::field::connection, "close");
  tcp.expires_after(budget.stage(request.limits.idle));
  auto sent = co_await http::async_write(stream, get, kTuple);
  auto& [write_ec, written] = sent;
  if (write_ec) co_return failing.io(write_ec);

  beast::flat_buffer buffer;
  // Reads take what has arrived up to the buffer's room: room for a whole piece, so that one
  // piece from the network is one piece for the caller.
  buffer.reserve(kPieceSize);
  http::response_parser<http::buffer_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(boost::none);  // counted below, with our own text
  tcp.expires_after(budget.stage(request.limits.idle));
  auto headed = co_await http::async_read_header(stream, buffer, parser, kTuple);
  auto& [head_ec, head_bytes] = headed;
  if (head_ec) co_return failing.io(head_ec);

  FetchHead head;
  head.status = parser.get().result_int();
  if (const auto length = parser.content_length()) head.content_length = *length;
  auto after = sink.on_head(head);
  if (!after) co_return fail(after.error());
  if (*after == AfterHead::Stop) co_return head;

  const std::uint64_t max = request.limits.max_body;
  const auto too_big = [&] {
    return fail("a resposta de " + host + " passa do limite de " + std::to_string(max) + " bytes");
  };
  if (head.content_length && *head.content_length > max) co_return too_big();

  std::vector<std::uint8_t> piece(kPieceSize);
  std::uint64_t received = 0;
  while (!parser.is_done()) {
    parser.get().body().data = piece.data();
    parser.get().body().size = piece.size();
    tcp.expires_after(budget.stage(request.limits.idle));
    auto more = co_await http::async_read_some(stream, buffer, parser, kTuple);
    auto& [read_ec, read_bytes] = more;
    boost::system::error_code ec = read_ec;
    if (ec == http::error::need_buffer) ec = {};
    if (ec && is_clean_end(ec) && parser.need_eof()) {
      // A body that ends with the connection.
      ec = {};
      parser.put_eof(ec);
    }
    const std::size_t got = piece.size() - parser.get().body().size;
    if (got > 0) {
      received += got;
      if (received > max) co_return too_big();
      if (auto s = sink.on_piece(ByteView(piece.data(), got)); !s) co_return fail(s.error());
    }
    if (ec) co_return failing.io(ec);
  }
  boost::system::error_code ignored;
  tcp.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  co_return head;
}

using Slot = std::shared_ptr<std::optional<Result<FetchHead>>>;

asio::awaitable<void> run_into(Slot slot, FetchRequest request, FetchSink sink) {
  slot->emplace(co_await run(std::move(request), std::move(sink)));
}

}  // namespace

asio::awaitable<Result<FetchHead>> https_fetch(asio::any_io_executor executor, FetchRequest request, FetchSink sink) {
  // co_spawn hands back only default-constructible values: the result comes through a slot.
  auto slot = std::make_shared<std::optional<Result<FetchHead>>>();
  co_await asio::co_spawn(asio::make_strand(executor), run_into(slot, std::move(request), std::move(sink)),
                          asio::use_awaitable);
  co_return std::move(**slot);
}

}  // namespace zr::framework::updater::detail
