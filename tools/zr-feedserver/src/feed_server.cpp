/*
 * Each accepted TCP connection becomes its own coroutine, which goes from TLS handshake to request
 * head to a scripted or folder response and then closes, so one connection carries one request.
 * All coroutines run on a single thread inside the io_context, while the public methods are called
 * from other threads. The mutex therefore guards the routes, the folder, the no-length set and the
 * recorded requests. A stall is a long timer wait, so a stalled connection does not hold up the
 * others.
 */
#include "zr/feedserver/feed_server.hpp"

#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zr::feedserver {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
// Makes a co_await return a tuple whose first element is the error code instead of throwing, so a
// client that disconnects ends its coroutine quietly.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kForever = std::chrono::hours(1);

// `name` must be given in lower case, since only the key from the head is folded. The search
// starts after the first CRLF, which skips the request line. A missing header gives an empty
// string.
std::string header_value(const std::string& head, const std::string& name) {
  std::size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    const auto colon = head.find(':', pos);
    const auto end = head.find("\r\n", pos);
    // A line without its own colon finds one further down, or none, and is skipped. The blank line
    // that ends the head goes this way.
    if (colon == std::string::npos || colon > end) continue;
    std::string key = head.substr(pos, colon - pos);
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != name) continue;
    std::string value = head.substr(colon + 1, end - colon - 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
  return {};
}

// The file "/<name>" of `folder`, for names of letters, digits, ".", "-" and "_" only.
std::optional<std::string> folder_file(const std::filesystem::path& folder, const std::string& target) {
  // Refuses "/" alone and names that start with a dot, so "/.." cannot leave the folder. The loop
  // below refuses further slashes, and also "?" and "%", so a target with a query string matches
  // no file.
  if (target.size() < 2 || target[0] != '/' || target[1] == '.') return std::nullopt;
  for (char c : target.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
  }
  std::ifstream in(folder / target.substr(1), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

struct FeedServer::Impl {
  Impl(ssl::context ctx) : tls(std::move(ctx)), acceptor(io) {}

  asio::awaitable<void> wait(std::chrono::steady_clock::duration d) {
    // The timer lives in this coroutine's frame, so it stays alive until the wait ends.
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(kTuple);
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    // The handshake stall is chosen by path, which is not known yet: a server-wide switch.
    if (stall_handshake) {
      co_await wait(kForever);
      co_return;
    }
    auto shaken = co_await stream.async_handshake(ssl::stream_base::server, kTuple);
    if (std::get<0>(shaken)) co_return;
    // The size is a ceiling: a head that has not ended within 64 KiB makes the read fail, and the
    // connection is dropped without an answer.
    asio::streambuf buffer(64 * 1024);
    auto read = co_await asio::async_read_until(stream, buffer, "\r\n\r\n", kTuple);
    if (std::get<0>(read)) co_return;
    // The read may take in bytes past the blank line. The returned count ends just after it, so
    // the head is cut there and the rest is ignored.
    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + std::get<1>(read));
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    // In "GET /latest.json HTTP/1.1" the spaces are at 3 and 16, so the target is the 12
    // characters from position 4.
    Request request{head.substr(first_space + 1, second_space - first_space - 1), header_value(head, "accept"),
                    header_value(head, "user-agent"), std::chrono::steady_clock::now()};
    // The response is copied out under the lock, which is released before the next co_await. A
    // pause or stall therefore never blocks set() or requests(), and a later set() does not alter
    // an answer already under way.
    Response response = Response::of(404, "not found");
    {
      std::lock_guard lock(mutex);
      // Recorded before any stall or answer, so requests() also shows requests that are never
      // answered. Scripted routes are then tried before the folder.
      recorded.push_back(request);
      if (auto it = routes.find(request.target); it != routes.end()) {
        response = it->second;
      } else if (folder) {
        if (auto file = folder_file(*folder, request.target)) {
          response = Response::of(200, std::move(*file));
          response.content_length = !without_length.contains(request.target);
        }
      }
    }
    if (response.stall == Response::Stall::Head) {
      co_await wait(kForever);
      co_return;
    }
    std::string body_size_text;
    std::size_t total = 0;
    for (const auto& p : response.pieces) total += p.size();
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\nConnection: close\r\n";
    // The total covers every piece, including those a stall holds back. With pieces "abc" and "de"
    // the head announces 5, and a Body stall leaves the client waiting for the last 2 bytes.
    if (response.content_length && response.status != 204) out += "Content-Length: " + std::to_string(total) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    auto sent = co_await asio::async_write(stream, asio::buffer(out), kTuple);
    if (std::get<0>(sent)) co_return;
    for (std::size_t i = 0; i < response.pieces.size(); ++i) {
      if (i > 0) {
        if (response.stall == Response::Stall::Body) {
          co_await wait(kForever);
          co_return;
        }
        if (response.stall == Response::Stall::Trickle) {
          // Later pieces are not sent in this mode. The loop ends when a write fails, normally
          // because the client has gone.
          for (;;) {
            co_await wait(response.pause);
            auto one = co_await asio::async_write(stream, asio::buffer("x", 1), kTuple);
            if (std::get<0>(one)) co_return;
          }
        }
        if (response.pause.count() > 0) co_await wait(response.pause);
      }
      auto piece = co_await asio::async_write(stream, asio::buffer(response.pieces[i]), kTuple);
      if (std::get<0>(piece)) co_return;
    }
    // A stalled response with fewer than two pieces never enters the branches above, so the
    // connection is held open here instead of being shut down.
    if (response.stall == Response::Stall::Body || response.stall == Response::Stall::Trickle) {
      co_await wait(kForever);
      co_return;
    }
    // Sends the TLS close notification. Without Content-Length, this is how the client tells a
    // finished body from a cut connection.
    co_await stream.async_shutdown(kTuple);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto accepted = co_await acceptor.async_accept(kTuple);
      if (std::get<0>(accepted)) co_return;
      asio::co_spawn(io, serve(std::move(std::get<1>(accepted))), asio::detached);
    }
  }

  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io;
  ssl::context tls;
  tcp::acceptor acceptor;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Response> routes;
  std::optional<std::filesystem::path> folder;
  std::set<std::string> without_length;  // folder files answered without Content-Length
  std::vector<Request> recorded;
  std::atomic<bool> stall_handshake{false};
  // Written before the thread starts and not changed afterwards, so port() reads it without the
  // lock.
  std::uint16_t port = 0;
};

Result<std::unique_ptr<FeedServer>> FeedServer::start(const std::filesystem::path& certificate,
                                                      const std::filesystem::path& private_key, std::uint16_t port) {
  ssl::context ctx(ssl::context::tls_server);
  boost::system::error_code ec;
  ctx.use_certificate_chain_file(certificate.string(), ec);
  // Each step runs only if the earlier ones left `ec` clear, so the message returned belongs to
  // the first failure.
  if (!ec) ctx.use_private_key_file(private_key.string(), ssl::context::pem, ec);
  if (ec) return fail("certificado do servidor de teste inutilizável", ec.message());
  auto impl = std::make_unique<Impl>(std::move(ctx));
  impl->acceptor.open(tcp::v4(), ec);
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("falha ao escutar em 127.0.0.1", ec.message());
  // With port 0 the system picks a free port, so the real number is read back from the socket.
  impl->port = impl->acceptor.local_endpoint().port();
  // The accept loop must be queued before run() is called, because run() returns at once when it
  // has no work. The lambda's raw pointer stays valid since moving the unique_ptr does not move
  // the Impl, and the destructor joins the thread before freeing it.
  asio::co_spawn(impl->io, impl->accept_loop(), asio::detached);
  impl->thread = std::thread([io = &impl->io] { io->run(); });
  return std::unique_ptr<FeedServer>(new FeedServer(std::move(impl)));
}

FeedServer::FeedServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FeedServer::~FeedServer() {
  // The accept loop never runs out of work by itself, so join() would hang without stop().
  // Connections still stalled or sending are abandoned.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FeedServer::port() const { return impl_->port; }

std::string FeedServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + path;
}

void FeedServer::set(const std::string& path, Response response) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[path] = std::move(response);
}

void FeedServer::serve_folder(std::filesystem::path folder) {
  std::lock_guard lock(impl_->mutex);
  impl_->folder = std::move(folder);
}

void FeedServer::omit_length(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->without_length.insert(path);
}

void FeedServer::stall_handshakes(bool on) { impl_->stall_handshake = on; }

std::vector<Request> FeedServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

}  // namespace zr::feedserver
