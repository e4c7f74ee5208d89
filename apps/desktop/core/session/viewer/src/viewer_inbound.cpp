// The host's messages to the viewer page: pictures as binary frame messages, everything else
// the page shows as its JSON text, clipboard text onto this computer's clipboard.
#include <optional>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "viewer_relay.hpp"
#include "zr/base/log.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/protocol/page/host_msg_page.hpp"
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

struct InboundState {
  ViewerClipboard& clipboard;
  bridge::PageOutSender& page_out;
  std::uint64_t frames = 0;
};

// Handles one message; the reason when it ends the session.
EndReason handle(protocol::HostMsg msg, InboundState& state) {
  auto log = log::get(log::kSession);
  // A send to a page that has gone fails; the session goes on regardless.
  if (auto* frame = std::get_if<host::Frame>(&msg)) {
    ++state.frames;
    log->debug("viewer: {} quadros recebidos (monitor {}, {}x{})", state.frames, frame->monitor, frame->w, frame->h);
    state.page_out.send(bridge::frame_message(*frame));
    return std::nullopt;
  }
  if (auto* text = std::get_if<host::Clipboard>(&msg)) {
    if (!state.clipboard.allowed.load()) {
      log->warn("viewer: texto da área de transferência do host ignorado (não permitido nesta sessão)");
      return std::nullopt;
    }
    apply_clipboard_text(state.clipboard.clipboard.get(), state.clipboard.last, text->text);
    state.page_out.send(bridge::PageMessage::text(std::string(kClipboardInNotice)));
    return std::nullopt;
  }
  if (auto* end = std::get_if<host::End>(&msg)) return end->reason;
  // AuthRequired, AuthResult, Ready, Cursor.
  state.page_out.send(bridge::PageMessage::text(protocol::host_msg_page_text(msg)));
  if (auto* ready = std::get_if<host::Ready>(&msg)) {
    log->info("viewer: Ready recebido (monitor ativo {})", ready->active);
    // After the page has Ready, so a clipboard notice never comes before it.
    state.clipboard.allowed.store(ready->permissions.clipboard_text);
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<EndReason> viewer_inbound_loop(RelayReader reader, crypto::ChannelKey recv,
                                               std::shared_ptr<ViewerClipboard> clipboard,
                                               bridge::PageOutSender page_out, CancelToken token) {
  InboundState state{*clipboard, page_out};
  EndReason reason;
  for (;;) {
    // The session's end interrupts a read that waits on a silent host.
    auto next = co_await (next_host_msg(reader, recv) || token.wait());
    if (next.index() == 1) break;
    auto& received = *std::get<0>(next);
    if (!received) {
      reason = received.error().describe();
      break;
    }
    if (auto ended = handle(std::move(received).value(), state)) {
      reason = std::move(ended);
      break;
    }
  }
  token.cancel();
  co_return reason;
}

}  // namespace zr::session::viewer_detail
