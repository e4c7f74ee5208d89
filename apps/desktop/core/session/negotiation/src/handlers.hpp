#pragma once
// One handler per payload kind; the dispatcher has already read the payload and checked its
// session ID.
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/session/negotiation/negotiation.hpp"

namespace zr::session::negotiation_detail {

// This device is the host being asked for a session.
boost::asio::awaitable<void> handle_session_request(std::shared_ptr<SessionManager> manager, std::string from,
                                                    protocol::payload::SessionRequest request);

// This device is the viewer that asked; these are the host's answers.
boost::asio::awaitable<void> handle_session_accept(std::shared_ptr<SessionManager> manager, std::string from,
                                                   protocol::payload::SessionAccept accept,
                                                   const NegotiationOptions& options);
boost::asio::awaitable<void> handle_session_reject(std::shared_ptr<SessionManager> manager, std::string from,
                                                   protocol::payload::SessionReject reject);

// Either side: the peer ended the session.
boost::asio::awaitable<void> handle_session_end(std::shared_ptr<SessionManager> manager, std::string from,
                                                protocol::payload::SessionEnd end);

// Another device asks this one to wake a computer on the local network.
void handle_wake(SessionManager& manager, const std::string& from, const protocol::payload::Wake& wake,
                 const NegotiationOptions& options);

}  // namespace zr::session::negotiation_detail
