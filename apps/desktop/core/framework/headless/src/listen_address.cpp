/*
 * Turns the configured text into a loopback address without any name lookup, so "localhost" is
 * refused, and forms the pages' origin from the same authority text as the Host header, so the two
 * agree.
 */
#include "listen_address.hpp"

namespace zr::framework::headless {

Result<boost::asio::ip::address> parse_loopback_address(std::string_view text) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(text), ec);
  if (ec || !address.is_loopback()) {
    return fail("o modo sem janelas aceita apenas um endereço de loopback (127.0.0.1 ou ::1): " +
                std::string(text));
  }
  return address;
}

std::string authority_of(const boost::asio::ip::address& address, std::uint16_t port) {
  // Brackets keep an IPv6 address's colons apart from the port's: ::1 with port 8080 gives
  // "[::1]:8080".
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(port);
}

std::string base_url_of(const boost::asio::ip::address& address, std::uint16_t port) {
  return "http://" + authority_of(address, port);
}

}  // namespace zr::framework::headless
