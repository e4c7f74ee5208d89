#include <algorithm>
#include <array>

#include "utf8.hpp"
#include "zr/base/base64.hpp"
#include "zr/settings/access.hpp"

namespace zr::settings {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// Wipes a secret buffer however the scope is left.
template <typename Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& buffer) : buffer_(buffer) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { crypto::wipe(std::span<std::uint8_t>(buffer_.data(), buffer_.size())); }

 private:
  Buffer& buffer_;
};

}  // namespace

crypto::Key32 vault_key(const crypto::Key32& identity_secret) {
  crypto::Digest32 prk = crypto::hkdf_extract(as_bytes(kVaultSaltLabel), identity_secret);
  WipeOnExit wipe_prk(prk);
  return crypto::hkdf_expand32(prk, as_bytes(kVaultInfoLabel));
}

std::string vault_seal(const crypto::Key32& identity_secret, std::string_view device_id,
                       std::string_view password) {
  const crypto::Nonce12 nonce = crypto::random_array<kNonceSize>();
  crypto::Key32 key = vault_key(identity_secret);
  WipeOnExit wipe_key(key);
  Bytes sealed(nonce.begin(), nonce.end());
  sealed.reserve(kNonceSize + password.size() + kTagSize);
  crypto::aead_seal(key, nonce, as_bytes(device_id), as_bytes(password), sealed);
  return base64::encode(sealed);
}

std::optional<std::string> vault_open(const crypto::Key32& identity_secret,
                                      std::string_view device_id, std::string_view sealed) {
  const std::optional<Bytes> bytes = base64::decode(sealed);
  if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  crypto::Nonce12 nonce{};
  std::copy_n(bytes->begin(), kNonceSize, nonce.begin());
  crypto::Key32 key = vault_key(identity_secret);
  WipeOnExit wipe_key(key);
  Bytes plain;
  WipeOnExit wipe_plain(plain);
  if (!crypto::aead_open(key, nonce, as_bytes(device_id), ByteView(*bytes).subspan(kNonceSize),
                         plain)) {
    return std::nullopt;
  }
  std::string password = to_string(plain);
  if (!detail::is_valid_utf8(password)) return std::nullopt;
  return password;
}

}  // namespace zr::settings
