// The viewer's relay session: connection, handshake, the inbound loop as a task of its own,
// and the page's input and the local clipboard toward the host.
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "viewer_relay.hpp"
#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/protocol/page/viewer_msg_page.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session::viewer_detail {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
namespace viewer = protocol::viewer;
using boost::system::error_code;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// What the serving loop waits for, in one queue: a page text (none: the page's side is gone)
// or a clipboard tick. One queue means no text is lost to a race between two waits.
struct PageText {
  std::optional<std::string> text;
};
struct ClipboardTick {};
using LoopEvent = std::variant<PageText, ClipboardTick>;
using EventChannel = asio::experimental::concurrent_channel<void(error_code, LoopEvent)>;
inline constexpr std::size_t kEventQueue = 8;

using InboundDone = asio::experimental::concurrent_channel<void(error_code, EndReason)>;

asio::awaitable<std::optional<Result<RelayConnection>>> connect(const RelaySessionArgs& args) {
  co_return co_await connect_relay(args.relay, args.session_id, Role::viewer, args.options.relay);
}

asio::awaitable<std::optional<Result<crypto::SessionKeys>>> handshake(const RelaySessionArgs& args,
                                                                       RelayConnection& connection) {
  co_return co_await run_handshake(connection.reader, connection.writer, *args.identity, args.session_id,
                                   Role::viewer, args.peer_key, args.options.relay);
}

// Moves the page's texts into the loop's queue, and the end of page-in after them.
asio::awaitable<void> pump_page(bridge::PageInReceiver& page_in, EventChannel& events) {
  for (;;) {
    std::optional<std::string> text = co_await page_in.receive();
    const bool ended = !text;
    LoopEvent event = PageText{std::move(text)};
    const error_code none;
    auto [ec] = co_await events.async_send(none, std::move(event), kTuple);
    if (ec || ended) break;
  }
  // Stays until the serving loop ends the group.
  asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await forever.async_wait(kTuple);
}

// The first tick is due at once; a tick finding the queue full is skipped.
asio::awaitable<void> tick_clipboard(std::chrono::milliseconds interval, EventChannel& events) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    events.try_send(error_code{}, LoopEvent{ClipboardTick{}});
    timer.expires_after(interval);
    auto [ec] = co_await timer.async_wait(kTuple);
    if (ec) co_return;
  }
}

struct Serving {
  RelayWriter& writer;
  SharedSendKey& key;
  bridge::PageOutSender& page_out;
  ViewerClipboard& clipboard;
  const std::optional<std::string>& saved_password;
};

asio::awaitable<Status> send(Serving& s, protocol::ViewerMsg msg) {
  co_return co_await send_viewer_msg(s.writer, s.key, std::move(msg));
}

// Serves the page and the clipboard until the page ends the session or a send fails.
asio::awaitable<EndReason> serve(Serving s, EventChannel& events) {
  for (;;) {
    auto [ec, event] = co_await events.async_receive(kTuple);
    if (ec) co_return std::nullopt;

    if (std::holds_alternative<ClipboardTick>(event)) {
      // Nothing is read before the host's Ready granted the clipboard.
      if (!s.clipboard.allowed.load()) continue;
      std::optional<std::string> text = poll_clipboard_text(s.clipboard.clipboard.get(), s.clipboard.last);
      if (!text) continue;
      protocol::ViewerMsg offer = viewer::Clipboard{std::move(*text)};
      if (auto sent = co_await send(s, std::move(offer)); !sent) co_return sent.error().describe();
      s.page_out.send(bridge::PageMessage::text(std::string(kClipboardOutNotice)));
      continue;
    }

    auto& page = std::get<PageText>(event);
    if (!page.text) {
      // The window is gone: tell the host, whatever becomes of the send.
      protocol::ViewerMsg end = viewer::End{};
      auto ignored = co_await send(s, std::move(end));
      (void)ignored;
      co_return std::nullopt;
    }
    if (page.text->find(kAuthSavedMarker) != std::string::npos) {
      // Never read as a message, so a typed password holding the marker is not sent as typed.
      if (!s.saved_password) continue;
      protocol::ViewerMsg auth = viewer::Auth{*s.saved_password};
      if (auto sent = co_await send(s, std::move(auth)); !sent) co_return sent.error().describe();
      continue;
    }
    auto msg = protocol::viewer_msg_from_json(*page.text);
    if (!msg) continue;  // not a page form: dropped without an answer
    const bool ends = std::holds_alternative<viewer::End>(*msg);
    if (auto sent = co_await send(s, std::move(*msg)); !sent) co_return sent.error().describe();
    if (ends) co_return std::nullopt;
  }
}

}  // namespace

asio::awaitable<EndReason> viewer_relay_session(RelaySessionArgs args, CancelToken token) {
  auto executor = co_await asio::this_coro::executor;

  auto connected = co_await (connect(args) || token.wait());
  if (connected.index() == 1) co_return std::nullopt;
  auto& connect_result = *std::get<0>(connected);
  if (!connect_result) co_return connect_result.error().describe();
  RelayConnection connection = std::move(connect_result).value();

  auto shaken = co_await (handshake(args, connection) || token.wait());
  if (shaken.index() == 1) co_return std::nullopt;
  auto& keys = *std::get<0>(shaken);
  if (!keys) co_return keys.error().describe();
  SessionChannel channel = make_session_channel(executor, *keys);

  args.page_out.send(bridge::status_message("connected", kConnectedText));

  auto clipboard = std::make_shared<ViewerClipboard>();
  clipboard->clipboard = args.clipboard;
  auto inbound_done = std::make_shared<InboundDone>(executor, 1);
  asio::co_spawn(executor,
                 viewer_inbound_loop(std::move(connection.reader), std::move(channel.recv), clipboard, args.page_out,
                                     args.options.page_queue, token, std::move(args.on_ready)),
                 [inbound_done](std::exception_ptr, EndReason reason) {
                   inbound_done->try_send(error_code{}, std::move(reason));
                 });

  EndReason loop_error;
  {
    EventChannel events(executor, kEventQueue);
    Serving serving{connection.writer, *channel.send, args.page_out, *clipboard, args.saved_password};
    auto outcome = co_await (token.wait() || serve(serving, events) || pump_page(*args.page_in, events) ||
                             tick_clipboard(args.options.clipboard_interval, events));
    if (outcome.index() == 1) loop_error = std::get<1>(std::move(outcome));
  }

  token.cancel();
  error_code ignored;
  socket_of(connection.writer).shutdown(asio::socket_base::shutdown_send, ignored);
  // Ends promptly: the loop's read gives way to the cancelled token. A task that ended
  // without a result counts as no error.
  auto [ec, inbound_error] = co_await inbound_done->async_receive(kTuple);
  if (loop_error) co_return loop_error;
  if (!ec && inbound_error) co_return inbound_error;
  co_return std::nullopt;
}

}  // namespace zr::session::viewer_detail
