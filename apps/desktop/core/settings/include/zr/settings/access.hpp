#pragma once
// Saved access passwords of other devices (`access.json`), each sealed by the vault: a key
// derived from this installation's identity secret, the device ID bound in as associated data.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::settings {

inline constexpr std::string_view kAccessFileName = "access.json";

// Fixed labels of the vault key derivation, the same in every installation.
inline constexpr std::string_view kVaultSaltLabel = "zavel-remote-vault-v1";
inline constexpr std::string_view kVaultInfoLabel = "saved-access-passwords";
static_assert(kVaultSaltLabel.size() == 21 && kVaultInfoLabel.size() == 22);

struct AccessStore {
  std::map<std::string, std::string> passwords;  // device ID -> sealed text (Base64)

  bool operator==(const AccessStore&) const = default;
};

// Missing, unreadable or malformed file: an empty store.
AccessStore load_access_store(const std::filesystem::path& data_dir);
// Written 0600 through `access.json.tmp`.
Status save_access_store(const std::filesystem::path& data_dir, const AccessStore& store);

Result<AccessStore> access_store_from_json(std::string_view text);
Result<std::string> access_store_write_pretty(const AccessStore& store);

// HKDF-SHA256 of the identity secret with the two labels. Wipe the result after use.
crypto::Key32 vault_key(const crypto::Key32& identity_secret);
// Base64 of nonce (12) + ciphertext + tag (16).
std::string vault_seal(const crypto::Key32& identity_secret, std::string_view device_id,
                       std::string_view password);
// nullopt for anything that does not open to UTF-8 text under this secret and device ID.
std::optional<std::string> vault_open(const crypto::Key32& identity_secret,
                                      std::string_view device_id, std::string_view sealed);

// The session manager's operations, each on a fresh read of `access.json`.
std::optional<std::string> saved_access_password(const std::filesystem::path& data_dir,
                                                 const crypto::Identity& identity,
                                                 std::string_view device_id);
bool has_saved_password(const std::filesystem::path& data_dir, std::string_view device_id);
Status remember_access_password(const std::filesystem::path& data_dir,
                                const crypto::Identity& identity, std::string_view device_id,
                                std::string_view password);
Status forget_access_password(const std::filesystem::path& data_dir, std::string_view device_id);

}  // namespace zr::settings
