// The bridge's listener and its connections: WebSocket opening, the authentication line under a
// deadline, then the relay between the session's channels and the page.
#include <random>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "auth_line.hpp"
#include "listener.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/base/repeated_warnings.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/base/waiting_room.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/bridge/page_messages.hpp"

namespace zr::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using asio::experimental::awaitable_operators::operator||;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Everything of one page connection. Its coroutines run on one strand (the socket's executor),
// so the flags need no lock; the reader and the relay loop share it.
struct Connection {
  explicit Connection(tcp::socket socket) : ws(std::move(socket)), reader_done(ws.get_executor(), 1) {}

  websocket::stream<tcp::socket> ws;
  // Closed once when the reader ends; the relay loop races a wait on it against page-out.
  // Closing, not a send: a wait that lost a race leaves this Asio channel refusing sends,
  // while a closed channel ends every wait, present or later.
  asio::experimental::channel<void(error_code)> reader_done;
  bool reader_ended = false;
  bool deadline_fired = false;  // its time ran out, or a newer unauthenticated one pushed it out
  bool closing = false;  // the bridge itself ends the connection: the reader's error is ours
};

// Closes the socket when `after` passes, unless cancelled first; a Beast operation cannot be
// cancelled on its own without closing the stream anyway.
void arm_deadline(asio::steady_timer& timer, const std::shared_ptr<Connection>& c, std::chrono::milliseconds after) {
  timer.expires_after(after);
  timer.async_wait([c](error_code ec) {
    if (ec) return;
    c->deadline_fired = true;
    error_code ignored;
    beast::get_lowest_layer(c->ws).close(ignored);
  });
}

// Reads the page's messages: texts go to the session's page-in channel unchanged; binary
// messages are ignored (Beast answers pings itself). Ends on a close message, the end of the
// stream, an error, or the session's side of page-in going away.
asio::awaitable<void> read_page(std::shared_ptr<Connection> c, PageInSender page_in) {
  auto log = log::get(log::kBridge);
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [ec, size] = co_await c->ws.async_read(buffer, kTuple);
    (void)size;
    if (ec) {
      const bool quiet = c->closing || ec == websocket::error::closed || ec == asio::error::eof ||
                         ec == beast::error::timeout;
      if (!quiet) log->warn("bridge ws: {}", ec.message());
      break;
    }
    if (!c->ws.got_text()) continue;
    if (!page_in.send(beast::buffers_to_string(buffer.data()))) break;
  }
  c->reader_ended = true;
  page_in.reset();  // the session sees its page-in channel close
  c->reader_done.close();
}

asio::awaitable<void> reader_end(const std::shared_ptr<Connection>& c) {
  co_await c->reader_done.async_receive(kTuple);
}

// The next page-out message, stored in place: a race's result never carries the message, as
// values carried out of a race by the awaitable operators have come out destroyed with g++ 12.
// `received` stays false when the wait was cancelled.
asio::awaitable<void> next_out(PageOutReceiver& page_out, std::optional<PageMessage>& out, bool& received) {
  std::optional<PageMessage> next = co_await page_out.receive();
  auto state = co_await asio::this_coro::cancellation_state;
  if (!next && state.cancelled() != asio::cancellation_type::none) co_return;
  out = std::move(next);
  received = true;
}

// Moves messages both ways until either side ends.
asio::awaitable<void> relay(std::shared_ptr<Connection> c, BridgeSlot slot, BridgeOptions options) {
  PageOutReceiver page_out = std::move(slot.page_out);
  asio::co_spawn(c->ws.get_executor(), read_page(c, std::move(slot.page_in)), asio::detached);

  // Each wait looks at the two sources in a random order, so neither can starve the other.
  std::minstd_rand coin(std::random_device{}());
  while (!c->reader_ended) {
    // A message that arrived as the reader ended is still written (or dropped with the write
    // that fails); it is never lost to the race.
    std::optional<PageMessage> out;
    bool from_session = false;
    if (coin() & 1) {
      co_await (next_out(page_out, out, from_session) || reader_end(c));
    } else {
      co_await (reader_end(c) || next_out(page_out, out, from_session));
    }
    if (!from_session) continue;  // the reader ended; the loop condition sees it

    if (!out) {
      // The session is gone and everything it queued has been sent: close frame, and give the
      // page a bounded time to answer it.
      asio::steady_timer deadline(c->ws.get_executor());
      arm_deadline(deadline, c, options.close_timeout);
      co_await c->ws.async_close(websocket::close_code::normal, kTuple);
      deadline.cancel();
      break;
    }
    c->ws.text(out->is_text());
    auto [ec, written] = co_await c->ws.async_write(asio::buffer(out->data), kTuple);
    (void)written;
    if (ec) break;  // the page is gone; nothing to report
  }
  c->closing = true;
  error_code ignored;
  beast::get_lowest_layer(c->ws).close(ignored);  // ends a read still waiting
}

// Kinds of refusal, each summarised on its own when it repeats.
constexpr std::string_view kHandshakeFailed = "bridge: abertura do WebSocket recusada";
constexpr std::string_view kUnknownSession = "bridge: sessão desconhecida";

asio::awaitable<void> serve_connection(std::shared_ptr<Connection> c, std::shared_ptr<BridgeState> state,
                                       BridgeOptions options, WaitingRoom::Place waiting,
                                       std::shared_ptr<log::RepeatedWarnings> refusals) {
  const auto refuse = [&](std::string_view kind, const std::string& line) { refusals->warn(kind, line); };
  const std::string no_auth = "bridge: " + std::string(kNoAuth);
  asio::steady_timer deadline(c->ws.get_executor());
  arm_deadline(deadline, c, options.auth_timeout);

  auto [accept_ec] = co_await c->ws.async_accept(kTuple);
  if (accept_ec) {
    deadline.cancel();
    if (c->deadline_fired) {
      refuse(no_auth, no_auth);
    } else {
      refuse(kHandshakeFailed, "bridge: " + accept_ec.message());
    }
    co_return;
  }

  // Until the page has authenticated, its message may be small. The limit sits on the buffer,
  // not on read_message_max: Beast answers an over-long message with a close frame, while a
  // full buffer just fails the read, and a refused page gets nothing back.
  beast::flat_buffer buffer(options.auth_message_limit);
  auto [read_ec, size] = co_await c->ws.async_read(buffer, kTuple);
  (void)size;
  deadline.cancel();
  if (read_ec || c->deadline_fired || !c->ws.got_text()) {
    refuse(no_auth, no_auth);
    co_return;
  }

  auto session_id = check_auth_line(beast::buffers_to_string(buffer.data()), state->token());
  if (!session_id) {
    // The failure texts are fixed ones: each is a kind of its own.
    const std::string line = "bridge: " + session_id.error();
    refuse(line, line);
    co_return;
  }
  auto slot = state->take_slot(*session_id);
  if (!slot) {
    refuse(kUnknownSession, "bridge: " + unknown_session_text(log_safe(*session_id)));
    co_return;
  }
  waiting.leave();  // authenticated: no longer among those that may be pushed out
  co_await relay(c, std::move(*slot), options);
}

// Drops the connection now: the socket closes on its strand, which ends whatever it waits for.
// `why` names the flag that tells the connection's own code whose doing the end was: the
// bridge's stop (`closing`), or a newer unauthenticated connection (`deadline_fired`, as if its
// time had run out).
std::function<void()> closer(const std::weak_ptr<Connection>& weak, bool Connection::*why) {
  return [weak, why] {
    auto c = weak.lock();
    if (!c) return;
    asio::post(c->ws.get_executor(), [c, why] {
      (*c).*why = true;
      error_code ignored;
      beast::get_lowest_layer(c->ws).close(ignored);
    });
  };
}

// Runs on the acceptor's strand.
asio::awaitable<void> accept_loop(std::shared_ptr<detail::Listener> listener, std::shared_ptr<BridgeState> state,
                                  BridgeOptions options) {
  tcp::acceptor& acceptor = listener->acceptor;
  WaitingRoom unauthenticated(options.max_unauthenticated);
  auto refusals = std::make_shared<log::RepeatedWarnings>(acceptor.get_executor(), log::get(log::kBridge),
                                                          options.warning_window);
  for (;;) {
    tcp::socket socket(asio::make_strand(acceptor.get_executor()));
    auto [ec] = co_await acceptor.async_accept(socket, kTuple);
    if (ec) {
      if (!acceptor.is_open()) co_return;
      // Not logged; a short pause keeps a persistent failure (no descriptors left) from
      // spinning the runtime.
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kTuple);
      continue;
    }
    set_close_on_exec(socket.native_handle());
    // A picture is a burst of region messages, most smaller than a segment. With Nagle's
    // algorithm each waits for the acknowledgement of the one before, which the page's side
    // delays (up to 40 ms and more) once large regions have taught it to expect full segments:
    // pictures would reach the page late and in pairs. Only loopback, so nothing to save on.
    error_code no_delay_ec;
    socket.set_option(tcp::no_delay(true), no_delay_ec);  // without it the page is only slower
    auto c = std::make_shared<Connection>(std::move(socket));
    listener->add(c, closer(c, &Connection::closing));
    auto waiting = unauthenticated.enter(closer(c, &Connection::deadline_fired));
    asio::co_spawn(c->ws.get_executor(), serve_connection(c, state, options, std::move(waiting), refusals),
                   asio::detached);
  }
}

}  // namespace

namespace detail {

void Listener::add(std::weak_ptr<void> connection, std::function<void()> close) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      std::erase_if(connections_, [](const Entry& e) { return e.connection.expired(); });
      connections_.push_back(Entry{std::move(connection), std::move(close)});
      return;
    }
  }
  close();
}

void Listener::stop() {
  std::vector<Entry> connections;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    connections.swap(connections_);
  }
  asio::post(acceptor.get_executor(), [self = shared_from_this()] {
    error_code ignored;
    self->acceptor.close(ignored);
  });
  for (auto& entry : connections) entry.close();
}

}  // namespace detail

Result<std::shared_ptr<BridgeState>> start_bridge(const asio::any_io_executor& executor, BridgeOptions options) {
  const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), options.port);
  // The accept loop and a later stop() meet on this strand.
  tcp::acceptor acceptor(asio::make_strand(executor));
  error_code ec;
  acceptor.open(loopback.protocol(), ec);
  if (!ec) set_close_on_exec(acceptor.native_handle());
  if (!ec) acceptor.bind(loopback, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("bridge local", ec.message());
  const auto local = acceptor.local_endpoint(ec);
  if (ec) return fail("bridge local", ec.message());

  auto state = std::make_shared<BridgeState>(random_hex_token(16), local.port());
  auto listener = std::make_shared<detail::Listener>(std::move(acceptor));
  state->attach_listener(listener);
  const auto strand = listener->acceptor.get_executor();
  asio::co_spawn(strand, accept_loop(std::move(listener), state, options), asio::detached);
  log::get(log::kBridge)->info("bridge local pronta port={}", state->port());
  return state;
}

}  // namespace zr::bridge
