#pragma once
// The socket behind each half (private to the module).
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/base/result.hpp"
#include "zr/session/relay_connection.hpp"

namespace zr::session {

struct RelayReader::Impl {
  boost::asio::ip::tcp::socket socket;
};

struct RelayWriter::Impl {
  boost::asio::ip::tcp::socket socket;
};

// Completion token that hands back (error_code, result...) instead of throwing.
inline constexpr auto kNoThrow = boost::asio::as_tuple(boost::asio::use_awaitable);

// The socket layer's error as the text a session ends with.
inline Error io_error(const boost::system::error_code& ec) { return Error{ec.message()}; }

}  // namespace zr::session
