#pragma once
// The headless server's coroutines, each in its own source file. No Beast here: a seam socket is
// handed over as the plain TCP socket plus the text of its upgrade request.
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server_state.hpp"

namespace zr::framework::headless {

// Accepts connections until the acceptor closes; each runs on a strand of its own.
boost::asio::awaitable<void> run_accept_loop(std::shared_ptr<ServerState> state,
                                             std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor);
// HTTP requests on one connection, until it closes or becomes a seam socket.
boost::asio::awaitable<void> run_http_connection(std::shared_ptr<ServerState> state, boost::asio::ip::tcp::socket socket,
                                                 ConnectionSlot slot);
// A seam socket of window `label`, from the WebSocket handshake to its close.
boost::asio::awaitable<void> run_page_socket(std::shared_ptr<ServerState> state, boost::asio::ip::tcp::socket socket,
                                             std::string upgrade_request, std::string label, ConnectionSlot slot);

}  // namespace zr::framework::headless
