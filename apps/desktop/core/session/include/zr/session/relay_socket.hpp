#pragma once
// Builds the two halves over an already connected TCP socket. connect_relay uses it; so do
// test relays and benchmarks that accept the other end themselves.
#include <boost/asio/ip/tcp.hpp>

#include "zr/base/result.hpp"
#include "zr/session/relay_connection.hpp"

namespace zr::session {

// Each half gets its own descriptor for the one stream, so the two halves are independent
// objects that two tasks may use at the same time.
Result<RelayConnection> split_relay_socket(boost::asio::ip::tcp::socket socket);

// The descriptor each half reads or writes through (socket options, tests).
boost::asio::ip::tcp::socket& socket_of(RelayReader& reader);
boost::asio::ip::tcp::socket& socket_of(RelayWriter& writer);

}  // namespace zr::session
