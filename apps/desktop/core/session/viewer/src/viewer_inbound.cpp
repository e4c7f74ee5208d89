// The host's messages to the viewer page: pictures as binary frame messages, everything else
// the page shows as its JSON text, clipboard text onto this computer's clipboard.
#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include "viewer_relay.hpp"
#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/protocol/page/host_msg_page.hpp"
#include "zr/session/manager/async_lock.hpp"
#include "zr/session/relay_channel.hpp"

namespace zr::session::viewer_detail {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
namespace host = protocol::host;

namespace {

// Wrapped so the race below has a default-constructible result.
asio::awaitable<std::optional<Result<protocol::HostMsg>>> next_host_msg(RelayReader& reader, crypto::ChannelKey& key) {
  co_return co_await recv_host_msg(reader, key);
}

// A place for one message toward the page, held by the message as its credit: it is given
// back when the bridge has written the message or dropped it. The credit keeps the places
// alive, as a message may outlive the session in the bridge's queue.
using PagePlaces = std::shared_ptr<AsyncSemaphore>;
using PageCredit = std::shared_ptr<void>;

PageCredit credit_for(const PagePlaces& places) {
  return PageCredit(places.get(), [places](void*) { places->release(); });
}

// Waits for a place; nothing when the session ends first. A place taken in the instant the
// session ended is not given back, which is harmless: the loop ends with its places.
asio::awaitable<PageCredit> take_place(const PagePlaces& places, const CancelToken& token) {
  if (!places->try_acquire()) {
    auto won = co_await (places->acquire() || token.wait());
    if (won.index() == 1) co_return nullptr;
  }
  co_return credit_for(places);
}

struct InboundState {
  ViewerClipboard& clipboard;
  bridge::PageOutSender& page_out;
  std::function<void()> on_ready;  // emptied once called
  std::uint64_t frames = 0;

  // A send to a page that has gone fails; the session goes on regardless.
  void to_page(bridge::PageMessage message, PageCredit credit) {
    message.credit = std::move(credit);
    page_out.send(std::move(message));
  }
};

// Handles one message, which sends at most one message to the page, carrying `credit`; the
// reason when it ends the session.
EndReason handle(protocol::HostMsg msg, InboundState& state, PageCredit credit) {
  auto log = log::get(log::kSession);
  if (auto* frame = std::get_if<host::Frame>(&msg)) {
    ++state.frames;
    log->debug("viewer: {} quadros recebidos (monitor {}, {}x{})", state.frames, frame->monitor, frame->w, frame->h);
    state.to_page(bridge::frame_message(*frame), std::move(credit));
    return std::nullopt;
  }
  if (auto* text = std::get_if<host::Clipboard>(&msg)) {
    if (!state.clipboard.allowed.load()) {
      log->warn("viewer: texto da área de transferência do host ignorado (não permitido nesta sessão)");
      return std::nullopt;
    }
    apply_clipboard_text(state.clipboard.clipboard.get(), state.clipboard.last, text->text);
    state.to_page(bridge::PageMessage::text(std::string(kClipboardInNotice)), std::move(credit));
    return std::nullopt;
  }
  if (auto* end = std::get_if<host::End>(&msg)) return end->reason;
  // AuthRequired, AuthResult, Ready, Cursor.
  state.to_page(bridge::PageMessage::text(protocol::host_msg_page_text(msg)), std::move(credit));
  if (auto* ready = std::get_if<host::Ready>(&msg)) {
    log->info("viewer: Ready recebido (monitor ativo {})", ready->active);
    // After the page has Ready, so a clipboard notice never comes before it.
    state.clipboard.allowed.store(ready->permissions.clipboard_text);
    if (auto running = std::exchange(state.on_ready, nullptr)) running();
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<EndReason> viewer_inbound_loop(RelayReader reader, crypto::ChannelKey recv,
                                               std::shared_ptr<ViewerClipboard> clipboard,
                                               bridge::PageOutSender page_out, std::size_t page_queue,
                                               CancelToken token, std::function<void()> on_ready) {
  InboundState state{*clipboard, page_out, std::move(on_ready)};
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto places = std::make_shared<AsyncSemaphore>(executor, std::max<std::size_t>(page_queue, 1));
  EndReason reason;
  for (;;) {
    // The place comes first: while the page is behind, the host's messages stay in the relay
    // connection and its sends slow down.
    PageCredit credit = co_await take_place(places, token);
    if (!credit) break;
    // The session's end interrupts a read that waits on a silent host.
    auto next = co_await (next_host_msg(reader, recv) || token.wait());
    if (next.index() == 1) break;
    auto& received = *std::get<0>(next);
    if (!received) {
      reason = received.error().describe();
      break;
    }
    if (auto ended = handle(std::move(received).value(), state, std::move(credit))) {
      reason = std::move(ended);
      break;
    }
  }
  token.cancel();
  co_return reason;
}

}  // namespace zr::session::viewer_detail
