#pragma once
// Where the headless server listens: a loopback address only, so the pages and their seam are
// never reachable from another machine.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "zr/base/result.hpp"

namespace zr::framework::headless {

// Parses a numeric IPv4 or IPv6 address and refuses anything that is not a loopback address
// (host names included: what they resolve to is not ours to trust).
Result<boost::asio::ip::address> parse_loopback_address(std::string_view text);

// "127.0.0.1:PORT" or "[::1]:PORT": the Host header our pages send.
std::string authority_of(const boost::asio::ip::address& address, std::uint16_t port);
// "http://" + authority_of(...): the pages' origin.
std::string base_url_of(const boost::asio::ip::address& address, std::uint16_t port);

}  // namespace zr::framework::headless
