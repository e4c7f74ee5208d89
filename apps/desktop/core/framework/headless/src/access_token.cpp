/*
 * Makes the run's secrets from OpenSSL's random generator and checks presented ones against them;
 * a generator failure comes back as an error, and an empty secret of ours matches nothing, not
 * even an empty presented one.
 */
#include "access_token.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include "zr/base/bytes.hpp"

namespace zr::framework::headless {

Result<std::string> random_token() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail("não foi possível gerar o token do modo sem janelas");
  }
  return to_hex(bytes);
}

bool same_secret(std::string_view presented, std::string_view ours) {
  if (ours.empty() || presented.size() != ours.size()) return false;
  return CRYPTO_memcmp(presented.data(), ours.data(), ours.size()) == 0;
}

}  // namespace zr::framework::headless
