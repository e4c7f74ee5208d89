/*
 * Opens the loopback listener, makes the run's secrets and starts the accept loop; the PageServer
 * it returns is a thin handle on the ServerState it shares with that loop. Sending to a page,
 * closing one and stopping all go through this state, so tasks still running keep what they need
 * after the handle is gone.
 */
#include "page_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "access_token.hpp"
#include "listen_address.hpp"
#include "server_state.hpp"
#include "server_tasks.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::framework::headless {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Everything that can be refused comes before the accept loop is spawned, so a failed start leaves
// no task behind, and the listener closes as its last pointer goes.
Result<std::unique_ptr<PageServer>> PageServer::start(const asio::any_io_executor& executor,
                                                      const asio::ip::address& address, std::uint16_t port,
                                                      std::shared_ptr<const WindowTable> windows,
                                                      std::shared_ptr<const PageContent> content,
                                                      std::shared_ptr<PageHost> host, ServerLimits limits) {
  const std::string where = authority_of(address, port);
  // Checked here as well, for a caller whose address did not come through
  // parse_loopback_address().
  if (!address.is_loopback()) {
    return fail("o modo sem janelas aceita apenas um endereço de loopback: " + address.to_string());
  }
  auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(executor));
  const tcp::endpoint endpoint(address, port);
  boost::system::error_code ec;
  acceptor->open(endpoint.protocol(), ec);
  // Lets a fixed port be bound again while old connections of an earlier run still linger in the
  // system. Each step runs only if the ones before it succeeded, so `ec` keeps the first failure.
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) set_close_on_exec(acceptor->native_handle());
  // Asks the socket for its real port, which matters when `port` is 0: if the system picks 41234,
  // the authority, the base URL and the cookie name all carry 41234.
  const tcp::endpoint bound = ec ? endpoint : acceptor->local_endpoint(ec);
  if (ec) return fail("não foi possível abrir o servidor sem janelas em " + where, ec.message());

  auto token = random_token();
  auto cookie = random_token();
  if (!token) return fail(token.error());
  if (!cookie) return fail(cookie.error());
  // Browsers do not keep cookies apart by port, so the port is part of the cookie's name;
  // otherwise two servers on one address would overwrite each other's session.
  RouteSecrets secrets{
      .authority = authority_of(address, bound.port()),
      .base = base_url_of(address, bound.port()),
      .token = std::move(*token),
      .cookie_name = "zr_session_" + std::to_string(bound.port()),
      .cookie_value = std::move(*cookie),
  };
  auto state = std::make_shared<ServerState>(executor, Routes(std::move(secrets), std::move(windows), std::move(content)),
                                             std::move(host), limits, bound.port());
  // The listener belongs to its coroutine alone, so it goes with the runtime even when the
  // runtime ends first; stop() closes it only while it is still there.
  state->set_listener_closer([weak = std::weak_ptr<tcp::acceptor>(acceptor)] {
    // stop() may come from another thread and an acceptor must not be used from two at once, so
    // the close is posted to the listener's own strand; the posted work holds the listener until
    // then.
    auto listener = weak.lock();
    if (!listener) return;
    asio::post(listener->get_executor(), [listener] {
      boost::system::error_code ignored;
      listener->close(ignored);
    });
  });
  // Taken before the call below, which moves the acceptor away; arguments have no fixed order of
  // evaluation, so reading the executor there could find a null pointer.
  const auto strand = acceptor->get_executor();
  asio::co_spawn(strand, run_accept_loop(state, std::move(acceptor)), asio::detached);
  return std::make_unique<PageServer>(std::move(state));
}

PageServer::PageServer(std::shared_ptr<ServerState> state) : state_(std::move(state)) {}

// The backend calls stop() and then destroys the server, so the state's stop() runs twice and must
// bear it.
PageServer::~PageServer() { stop(); }

// The reference points into the shared state, so it must not be kept beyond the server's life.
const RouteSecrets& PageServer::secrets() const { return state_->routes.secrets(); }

std::uint16_t PageServer::port() const { return state_->port; }

void PageServer::send(const std::string& label, std::string text) const {
  // A window whose page is not connected has no entry here, and the text is dropped rather than
  // queued.
  if (auto page = state_->page(label)) page->send(std::move(text));
}

void PageServer::close_page(const std::string& label, std::string last_text) const {
  if (auto page = state_->take_page(label)) page->finish(std::move(last_text));
}

void PageServer::stop() { state_->stop(); }

}  // namespace zr::framework::headless
