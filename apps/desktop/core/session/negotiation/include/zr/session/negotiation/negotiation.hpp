#pragma once
// Incoming session negotiation: every payload another device sends this one through the signal
// server (a session request, the host's answer to our own request, the end of a session, a
// Wake-on-LAN errand) is taken off the relayed-payload channel and acted on here, one at a time
// in arrival order.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "zr/protocol/permissions.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/manager/session_records.hpp"
#include "zr/session/viewer/viewer_session.hpp"
#include "zr/signal/signal_client.hpp"
#include "zr/signal/wake_on_lan.hpp"

namespace zr::session {

// Starts the viewer task for an accepted request that has already been taken out of the
// pending-outgoing map and registered as active: (manager, session ID, the request, the
// permissions and relay address of the host's answer).
using ViewerStarter = std::function<void(const std::shared_ptr<SessionManager>&, std::string session_id,
                                         OutgoingRequest request, protocol::Permissions permissions,
                                         std::string relay)>;

struct NegotiationOptions {
  // Timings of the viewer sessions started on the host's acceptance.
  ViewerSessionOptions viewer;
  // Unset: spawn_viewer_session with `viewer`. Tests put a recorder here.
  ViewerStarter start_viewer;
  // Where Wake-on-LAN errands send their magic packet.
  signal::WakeDestination wake_destination;
  // The monotonic clock of the Wake-on-LAN repeat filter; unset: steady_clock::now.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Takes each (sender, payload) pair off `relayed` and handles it completely before taking the
// next; returns once the channel is closed. Expiry of incoming requests uses the manager's
// `incoming_expiry`.
boost::asio::awaitable<void> signal_payload_dispatcher(std::shared_ptr<SessionManager> manager,
                                                       std::shared_ptr<signal::RelayedPayloadChannel> relayed,
                                                       NegotiationOptions options = {});

// Starts the dispatcher as a flow of its own on the manager's runtime and returns at once.
void start_signal_payload_dispatcher(const std::shared_ptr<SessionManager>& manager,
                                     std::shared_ptr<signal::RelayedPayloadChannel> relayed,
                                     NegotiationOptions options = {});

// One payload from `from` (the sender's device ID as the signal server reported it). Every
// outcome is an effect or a log line; a hostile payload never throws out of here.
boost::asio::awaitable<void> handle_signal_payload(std::shared_ptr<SessionManager> manager, std::string from,
                                                   nlohmann::json payload, const NegotiationOptions& options);

// After the manager's `incoming_expiry`: a request still waiting for the local user is removed,
// refused with "sem resposta" (unless a session already runs for it) and announced with
// "session-request-expired". Holds the manager only weakly while it sleeps.
boost::asio::awaitable<void> incoming_request_expiry(std::weak_ptr<SessionManager> manager, std::string session_id);

}  // namespace zr::session
