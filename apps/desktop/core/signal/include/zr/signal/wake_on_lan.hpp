#pragma once
// Wake-on-LAN: reading a MAC address text, the 102-byte magic packet, broadcasting it, and this
// computer's own hardware address.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::signal {

using MacAddress = std::array<std::uint8_t, 6>;
using MagicPacket = std::array<std::uint8_t, 102>;

// Reads MAC texts one piece at a time. Pieces are cut at every ":" and "-" (mixed freely); each
// is an optional "+" and one or more hexadecimal digits worth at most 255. Nothing is trimmed.
class MacOctetReader {
 public:
  explicit MacOctetReader(std::string_view text) : rest_(text) {}
  // The next piece's value; none at the first unreadable piece or when no piece is left.
  std::optional<std::uint8_t> next();
  bool at_end() const { return done_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Exactly six readable pieces, or none.
std::optional<MacAddress> parse_mac(std::string_view text);

// Six 0xFF bytes, then the address sixteen times; none when the text is unreadable.
std::optional<MagicPacket> magic_packet(std::string_view mac_text);

// Where the packet goes. The real destination is the limited broadcast address on ports 9 and 7;
// tests point it at 127.0.0.1.
struct WakeDestination {
  std::string address = "255.255.255.255";
  std::array<std::uint16_t, 2> ports{9, 7};
};

// Sends the packet from an ephemeral UDP port to both ports of `destination`. Blocking and
// short. Errors: "MAC inválido: {text}", the system's description of a socket failure, or
// "não foi possível enviar o pacote mágico" when neither send was accepted.
Status send_magic_packet(std::string_view mac_text, const WakeDestination& destination = {});

// "0a:1b:2c:3d:4e:5f" for six bytes.
std::string format_mac(const MacAddress& mac);

// The first hardware address (its first six bytes) that is not all zero; adapters with fewer
// than six bytes are passed over.
std::optional<std::string> first_usable_mac(std::span<const std::vector<std::uint8_t>> hardware_addresses);

// This computer's MAC address text, from the system's adapter list; none when there is none.
std::optional<std::string> local_mac_address();

}  // namespace zr::signal
