#pragma once
// The device identity: one Ed25519 key pair per installation, kept in `identity.key` (the
// 32-byte seed, nothing else), and the nine-digit device ID derived from its public key.
#include <filesystem>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::crypto {

inline constexpr std::string_view kIdentityFileName = "identity.key";

class Identity {
 public:
  // Builds the key pair from the 32-byte seed.
  static Identity from_secret(const Key32& secret);

  const std::string& device_id() const { return device_id_; }
  const Key32& secret_key() const { return secret_; }
  const Key32& public_key() const { return public_; }
  Signature64 sign(ByteView message) const;

  Identity(const Identity&) = default;
  Identity& operator=(const Identity&) = default;
  ~Identity();

 private:
  Identity() = default;
  std::string device_id_;
  Key32 secret_{};
  Key32 public_{};
};

// What get_identity shows the page.
struct IdentityInfo {
  std::string device_id;
  std::string device_id_formatted;
  std::string public_key;  // standard Base64, 44 characters

  bool operator==(const IdentityInfo&) const = default;
};

// Loads `identity.key` from the data directory (created 0700 with its missing parents) or makes
// a new key. An existing file that is unusable (not 32 bytes, not readable) is first moved to
// `identity.key.bad` with a warning; a new key is written through `identity.key.tmp` (0600,
// fsync, rename). Errors: the directory's file-system error, or "gravando identity.key" with
// the OS error as cause when the old file cannot be moved aside or the new one not written.
Result<Identity> load_or_create_identity(const std::filesystem::path& data_dir);

std::string device_id_from_key(const Key32& public_key);
std::string format_device_id(std::string_view text);
std::string normalize_device_id(std::string_view text);

IdentityInfo identity_public_info(const Identity& identity);
std::string identity_info_write_json(const IdentityInfo& info);

}  // namespace zr::crypto
