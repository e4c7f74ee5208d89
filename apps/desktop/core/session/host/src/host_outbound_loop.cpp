#include "zr/session/host/host_outbound_loop.hpp"

#include <algorithm>
#include <array>
#include <random>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/base/log.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

enum class Event { cancelled, capture, tick };

asio::awaitable<bool> is_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

asio::awaitable<void> host_outbound_loop(OutboundParts parts, OutboundOptions options) {
  // Cancellation is examined as an event below; nested awaits must not throw because of it.
  co_await asio::this_coro::throw_if_cancelled(false);
  if (!parts.last_clipboard) parts.last_clipboard = std::make_shared<LastClipboardText>();
  auto log = log::get(log::kSession);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto next_tick = Clock::now();  // the first poll is due at once
  std::uint64_t frames_sent = 0;
  std::minstd_rand random(std::random_device{}());
  std::array<Event, 3> order{Event::cancelled, Event::capture, Event::tick};

  for (bool running = true; running;) {
    const bool cancelled = co_await is_cancelled();
    const bool capture_ready = parts.receiver.ready();
    const bool tick_due = Clock::now() >= next_tick;
    if (!cancelled && !capture_ready && !tick_due) {
      // Both waits only wake us; nothing is taken, so the losing side of the race loses nothing.
      timer.expires_at(next_tick);
      co_await (parts.receiver.wait_ready() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
      continue;
    }

    // Among the ready events, a random one goes first, so none starves the others.
    std::shuffle(order.begin(), order.end(), random);
    const Event event = *std::find_if(order.begin(), order.end(), [&](Event e) {
      return e == Event::cancelled ? cancelled : e == Event::capture ? capture_ready : tick_due;
    });

    switch (event) {
      case Event::cancelled:
        running = false;
        break;
      case Event::capture: {
        Received got = parts.receiver.try_receive();
        if (!got.msg) {
          running = !got.senders_gone;  // the capture thread has ended
          break;
        }
        if (std::holds_alternative<protocol::host::Frame>(*got.msg)) {
          ++frames_sent;
          log->debug("host: {} quadros enviados", frames_sent);
        }
        protocol::HostMsg msg = std::move(*got.msg);
        Status sent = co_await send_to_relay(parts.writer, *parts.send_key, std::move(msg));
        if (!sent) {
          // A send cut short by the session's end is not the relay's fault.
          if (!(co_await is_cancelled())) log->warn("host: erro ao enviar (relay caiu?)");
          running = false;
        }
        break;
      }
      case Event::tick: {
        next_tick += options.clipboard_poll;  // a late tick is delivered once per wait, not skipped
        std::optional<std::string> text;
        if (parts.clipboard_allowed) text = poll_clipboard_text(parts.clipboard.get(), *parts.last_clipboard);
        if (!text) {
          // Nothing was awaited: let the executor's other tasks run before the next look, so
          // a backlog of ticks cannot hold the thread.
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          break;
        }
        protocol::HostMsg msg = protocol::host::Clipboard{std::move(*text)};
        Status sent = co_await send_to_relay(parts.writer, *parts.send_key, std::move(msg));
        if (!sent) running = false;
        break;
      }
    }
  }

  // The viewer's reader sees the end of the stream; the receiver goes with `parts`, which the
  // capture thread notices on its next send.
  boost::system::error_code ignored;
  socket_of(parts.writer).shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace zr::session
