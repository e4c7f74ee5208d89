#pragma once
// The host's sending task once capture runs: everything the capture thread queues, and the
// host's clipboard text polled on a timer, sealed onto the relay in the order handled.
#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "zr/capture/clipboard.hpp"
#include "zr/session/host/capture_channel.hpp"
#include "zr/session/host/clipboard_sync.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/send_key.hpp"

namespace zr::session {

struct OutboundOptions {
  std::chrono::milliseconds clipboard_poll{700};  // the first poll is due at once
};

struct OutboundParts {
  CaptureReceiver receiver;
  RelayWriter writer;
  std::shared_ptr<SharedSendKey> send_key;
  std::shared_ptr<capture::Clipboard> clipboard;  // null: the clipboard is never read
  std::shared_ptr<LastClipboardText> last_clipboard;
  bool clipboard_allowed = false;  // the session's clipboard_text permission
};

// Runs until the coroutine is cancelled through its cancellation slot (co_spawn with
// bind_cancellation_slot, or the losing side of `||`), every capture sender is gone, or a send
// fails. Then it shuts down the sending direction of the relay socket and drops the receiver.
boost::asio::awaitable<void> host_outbound_loop(OutboundParts parts, OutboundOptions options = {});

}  // namespace zr::session
