/*
 * Takes connections on a background thread and holds them open without reading or writing, so a
 * client connects and then waits. `start` queues the first accept before the thread runs, and the
 * destructor ends the chain of accepts so that the thread can finish.
 */
#include "zr/testserver/silent_listener.hpp"

#include <atomic>
#include <list>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace zr::testserver {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct SilentListener::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Touched only on the thread that runs `io`. Dropping a socket would close it, and the client
  // would see an end instead of silence.
  std::list<tcp::socket> held;  // kept open, never read or written
  std::atomic<std::size_t> count{0};
  std::uint16_t port = 0;
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      held.push_back(std::move(socket));
      ++count;
      accept();
    });
  }
};

SilentListener::SilentListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<SilentListener>> SilentListener::start() {
  auto impl = std::make_unique<Impl>();
  boost::system::error_code ec;
  impl->acceptor.open(tcp::v4(), ec);
  // Port 0 lets the system choose; the number is read back below.
  if (!ec) impl->acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), 0}, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("falha ao escutar", ec.message());
  impl->port = impl->acceptor.local_endpoint().port();
  impl->accept();
  impl->thread = std::thread([raw = impl.get()] { raw->io.run(); });
  return std::unique_ptr<SilentListener>(new SilentListener(std::move(impl)));
}

SilentListener::~SilentListener() {
  // The thread is not stopped by force. Closing the acceptor fails the pending accept, which does
  // not renew itself, so `run` is out of work and the join returns.
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->held.clear();
  });
  impl_->thread.join();
}

std::uint16_t SilentListener::port() const { return impl_->port; }
std::size_t SilentListener::accepted() const { return impl_->count.load(); }

}  // namespace zr::testserver
