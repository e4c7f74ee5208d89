#pragma once
// The pieces of a running viewer session below its task: the relay session (connection,
// handshake, the page's input to the host, the local clipboard) and the inbound loop (the
// host's messages to the page), and the clipboard state the two share.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "zr/bridge/page_channel.hpp"
#include "zr/capture/clipboard.hpp"
#include "zr/crypto/channel.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/session/host/clipboard_sync.hpp"
#include "zr/session/manager/cancel_token.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/viewer/viewer_session.hpp"

namespace zr::session::viewer_detail {

// Notices to the page after clipboard text moved.
inline constexpr std::string_view kClipboardInNotice = R"({"dir":"in","t":"clipboard"})";
inline constexpr std::string_view kClipboardOutNotice = R"({"dir":"out","t":"clipboard"})";

// The session's clipboard: nothing moves in either direction until the host's Ready has
// granted clipboard_text, so a host that was never allowed the clipboard neither reads the
// viewer's (often a password just copied) nor writes it.
struct ViewerClipboard {
  std::shared_ptr<capture::Clipboard> clipboard;  // null: this computer has none
  LastClipboardText last;
  std::atomic<bool> allowed{false};
};

// Why a part of the session stopped: an error text, or nothing for an orderly end or the
// session's cancellation.
using EndReason = std::optional<std::string>;

// Reads, opens and decodes every host message and passes it to the page until the stream
// fails, the host ends the session or `token` is cancelled (which ends it without an error).
// At most `page_queue` of its messages wait for the page; while that many do, it reads
// nothing more (a wait the token's cancellation ends). Cancels `token` on its way out.
// `on_ready` runs once, after the host's first Ready has been passed to the page.
boost::asio::awaitable<EndReason> viewer_inbound_loop(RelayReader reader, crypto::ChannelKey recv,
                                                      std::shared_ptr<ViewerClipboard> clipboard,
                                                      bridge::PageOutSender page_out, std::size_t page_queue,
                                                      CancelToken token, std::function<void()> on_ready = {});

struct RelaySessionArgs {
  std::optional<std::string> saved_password;
  const crypto::Identity* identity = nullptr;  // outlives the call (the manager's)
  std::string session_id;
  crypto::Key32 peer_key{};
  std::string relay;
  bridge::PageOutSender page_out;
  bridge::PageInReceiver* page_in = nullptr;  // owned by the session task
  std::shared_ptr<capture::Clipboard> clipboard;
  ViewerSessionOptions options;
  // Called once, when the host's first Ready has reached the page: the session is running.
  std::function<void()> on_ready;
};

// Connects, runs the handshake, starts the inbound loop and serves the page and the
// clipboard until the session ends. The result is the error that ended it, if any: the
// session's own first, then the inbound loop's.
boost::asio::awaitable<EndReason> viewer_relay_session(RelaySessionArgs args, CancelToken token);

}  // namespace zr::session::viewer_detail
