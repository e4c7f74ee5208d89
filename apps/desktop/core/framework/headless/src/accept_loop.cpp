// The headless server's listener: one strand per accepted connection, and no more connections
// than the limit allows.
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server_tasks.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::framework::headless {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

asio::awaitable<void> run_accept_loop(std::shared_ptr<ServerState> state, std::shared_ptr<tcp::acceptor> acceptor) {
  constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
  for (;;) {
    tcp::socket socket(asio::make_strand(state->executor));
    auto [ec] = co_await acceptor->async_accept(socket, kTuple);
    if (ec) {
      if (!acceptor->is_open() || state->stopped()) co_return;
      // A lasting failure (no descriptors left) must not spin the runtime.
      asio::steady_timer pause(acceptor->get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kTuple);
      continue;
    }
    set_close_on_exec(socket.native_handle());
    auto slot = state->admit();
    if (!slot) {
      boost::system::error_code ignored;
      socket.close(ignored);  // full, or stopping
      continue;
    }
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, run_http_connection(state, std::move(socket), std::move(*slot)), asio::detached);
  }
}

}  // namespace zr::framework::headless
