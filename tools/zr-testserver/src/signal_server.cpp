/*
 * Runs a listener and the hub on one background thread and gives other threads a blocking way in.
 * `start` loads the TLS files, binds, queues the first accept and only then starts the thread;
 * every accepted socket becomes a plain or TLS session that reports to the hub. Controls that
 * touch connections go through `run_on_thread`, while the getters read atomics, locked copies or
 * values fixed before the thread starts.
 */
#include "zr/testserver/signal_server.hpp"

#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include "hub.hpp"
#include "ws_session.hpp"

namespace zr::testserver {

using tcp = boost::asio::ip::tcp;
namespace ssl = boost::asio::ssl;

struct SignalServer::Impl {
  explicit Impl(const SignalServerOptions& o) : options(o), hub(o.relay_addr, o.error_message) {}

  SignalServerOptions options;
  std::unique_ptr<ssl::context> tls;  // outlives every TLS stream, which live on io
  boost::asio::io_context io;
  tcp::acceptor acceptor{io};
  detail::Hub hub;  // destroyed before io: releases the sessions while their sockets are valid
  std::uint16_t port = 0;
  std::thread thread;
  bool stopped = false;

  // Keeps one accept pending and renews it after each connection. An error, such as the one from
  // closing the acceptor in `stop`, ends the chain.
  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      if (tls) detail::start_tls_session(hub, std::move(socket), tls.get());
      else detail::start_plain_session(hub, std::move(socket));
      accept();
    });
  }

  // Runs `work` on the server's thread and waits for it.
  template <typename F>
  void run_on_thread(F work) {
    // After `stop` no thread runs `io`, so posted work would never run and the wait would never
    // end. For the same reason this must not be called on the server's thread. The wait is also
    // what allows capturing locals by reference.
    if (stopped) return;
    std::promise<void> done;
    auto finished = done.get_future();
    boost::asio::post(io, [&] {
      work();
      done.set_value();
    });
    finished.wait();
  }
};

SignalServer::SignalServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<SignalServer>> SignalServer::start(SignalServerOptions options) {
  auto impl = std::make_unique<Impl>(options);
  boost::system::error_code ec;
  // Loaded before the port is opened, so an unreadable certificate or key makes `start` fail
  // without ever listening.
  if (options.tls) {
    impl->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl->tls->use_certificate_chain_file(options.tls->certificate_chain, ec);
    if (!ec) impl->tls->use_private_key_file(options.tls->private_key, ssl::context::pem, ec);
    if (ec) return fail("certificado do servidor de teste", ec.message());
  }
  impl->acceptor.open(tcp::v4(), ec);
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind({boost::asio::ip::make_address_v4("127.0.0.1"), options.port}, ec);
  if (!ec) impl->acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("falha ao escutar", ec.message());
  impl->port = impl->acceptor.local_endpoint().port();
  // Must come before the thread starts: `run` returns at once when nothing is pending.
  impl->accept();
  impl->thread = std::thread([raw = impl.get()] { raw->io.run(); });
  return std::unique_ptr<SignalServer>(new SignalServer(std::move(impl)));
}

SignalServer::~SignalServer() { stop(); }

void SignalServer::stop() {
  if (impl_->stopped) return;
  impl_->run_on_thread([this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->hub.drop_all();
  });
  // Set only after the posted cleanup, since `run_on_thread` does nothing once it is true. The hub
  // is cleared last, after the join, because its peer collections have no lock.
  impl_->stopped = true;
  impl_->io.stop();
  impl_->thread.join();
  impl_->hub.clear();
}

std::uint16_t SignalServer::port() const { return impl_->port; }

std::string SignalServer::url() const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port) + "/v1/signal";
}

void SignalServer::drop_connections() { impl_->run_on_thread([this] { impl_->hub.drop_all(); }); }
void SignalServer::close_connections() { impl_->run_on_thread([this] { impl_->hub.close_all(); }); }
void SignalServer::send_to_all(std::string text) {
  impl_->run_on_thread([this, &text] { impl_->hub.send_to_all(text); });
}
// Stored directly from the calling thread. A text that is already recorded keeps the setting it
// was recorded with; the next one takes the new value.
void SignalServer::set_silent(bool silent) { impl_->hub.silent = silent; }
std::vector<std::string> SignalServer::received() const { return impl_->hub.received(); }
std::size_t SignalServer::accepted() const { return impl_->hub.accepted.load(); }
std::vector<std::string> SignalServer::online() const { return impl_->hub.online(); }

}  // namespace zr::testserver
