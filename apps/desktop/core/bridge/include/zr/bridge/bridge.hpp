#pragma once
// The local viewer bridge: a WebSocket server on 127.0.0.1 through which each viewer window's page
// reaches its session. A page sends "auth {token} {session_id}" first; from then on the bridge
// moves the session's page-out messages to the page and the page's texts to the session's page-in
// channel, without looking into them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "zr/base/repeated_warnings.hpp"
#include "zr/base/result.hpp"
#include "zr/bridge/page_channel.hpp"

namespace zr::bridge {

// The bridge's half of one viewer session's page channels, waiting for its page.
struct BridgeSlot {
  PageOutReceiver page_out;
  PageInSender page_in;
};

struct BridgeOptions {
  // A connection that has not sent its authentication line by then is dropped, so idle local
  // connections cannot pile up.
  std::chrono::milliseconds auth_timeout{5000};
  // How many connections may wait for their authentication at once; a newer one pushes out
  // the one that has waited longest (any local process can connect, and a page authenticates
  // within milliseconds of opening).
  std::size_t max_unauthenticated = 32;
  // Refused connections of one kind are logged once per window, then summarised.
  std::chrono::milliseconds warning_window = log::kRepeatWindow;
  // Largest first message; the authentication line is about 100 bytes.
  std::size_t auth_message_limit = 4096;
  // After the bridge sends its close frame, how long the page has to answer before the
  // connection is dropped anyway.
  std::chrono::milliseconds close_timeout{5000};
  // The loopback port to listen on; 0, the program's choice, lets the system pick a free one.
  // Tests name a taken port to see the bind fail.
  std::uint16_t port = 0;
};

namespace detail {
struct Listener;  // the accept loop's listener and its live connections
}

// One per process; shared by the accept loop, its connections and the session engine.
class BridgeState {
 public:
  BridgeState(std::string token, std::uint16_t port) : token_(std::move(token)), port_(port) {}
  BridgeState(const BridgeState&) = delete;
  BridgeState& operator=(const BridgeState&) = delete;

  const std::string& token() const { return token_; }
  std::uint16_t port() const { return port_; }

  // Slot map operations, each under the sessions lock and nothing else. Callers may hold their
  // own locks that come before this one (pending-outgoing).
  // Inserts the slot; an older slot under the same ID is dropped (closing its channel ends).
  void register_slot(const std::string& session_id, BridgeSlot slot);
  // Removes and returns the slot, if any: a page connection takes it.
  std::optional<BridgeSlot> take_slot(const std::string& session_id);
  bool has_slot(const std::string& session_id) const;

  // Set once by start_bridge; stop() closes what it holds.
  void attach_listener(std::shared_ptr<detail::Listener> listener);
  // Stops the bridge for good: the listener closes and every page connection is dropped at
  // once, without a closing handshake. Slots stay until their sessions drop them. Idempotent.
  void stop();

 private:
  const std::string token_;
  const std::uint16_t port_;
  mutable std::mutex sessions_mutex_;
  std::map<std::string, BridgeSlot, std::less<>> sessions_;
  std::shared_ptr<detail::Listener> listener_;  // written once, before the state is shared
};

// Binds 127.0.0.1 on a port the system picks (or `options.port`), makes the token, starts the accept loop on
// `executor` and logs "bridge local pronta". Fails with the I/O error of binding. The listening
// socket and every accepted one are close-on-exec, so a restarted program inherits none.
Result<std::shared_ptr<BridgeState>> start_bridge(const boost::asio::any_io_executor& executor,
                                                  BridgeOptions options = {});

// Registers a viewer session's slot under its ID (the older one, if any, is dropped).
void bridge_register(BridgeState& state, const std::string& session_id, BridgeSlot slot);
// Drops the session's slot, if any, closing both channel ends it held.
void bridge_unregister(BridgeState& state, const std::string& session_id);

}  // namespace zr::bridge
