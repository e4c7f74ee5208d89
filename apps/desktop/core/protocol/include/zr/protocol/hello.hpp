#pragma once
// Hello: the one plain (unsealed) message of the handshake, sent once by each side.
#include <array>
#include <cstdint>
#include <vector>

namespace zr::protocol {

struct Hello {
  std::array<std::uint8_t, 32> eph_pub{};  // the sender's ephemeral X25519 public key
  std::vector<std::uint8_t> signature;     // Ed25519 signature over the sender's transcript

  bool operator==(const Hello&) const = default;
};

}  // namespace zr::protocol
