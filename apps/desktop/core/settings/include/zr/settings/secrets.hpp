#pragma once
// The unattended-access password (`secrets.json`): only an Argon2id hash in the PHC string
// format is kept, never the password.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"

namespace zr::settings {

inline constexpr std::string_view kSecretsFileName = "secrets.json";
inline constexpr std::size_t kMinPasswordCharacters = 8;
inline constexpr std::string_view kPasswordTooShort = "a senha precisa ter pelo menos 8 caracteres";

struct Secrets {
  std::optional<std::string> unattended_hash;

  bool operator==(const Secrets&) const = default;
};

// Missing, unreadable or malformed file: no hash.
Secrets load_secrets(const std::filesystem::path& data_dir);
// Written 0600 through `secrets.json.tmp`; an absent hash is written as null.
Status save_secrets(const std::filesystem::path& data_dir, const Secrets& secrets);
// Removes secrets.json (no file: nothing to do), which then reads as no hash. Unlike a write it
// needs no free space.
Status remove_secrets(const std::filesystem::path& data_dir);

Result<Secrets> secrets_from_json(std::string_view text);
Result<std::string> secrets_write_pretty(const Secrets& secrets);

// Argon2 cost parameters; new hashes use m=19456 KiB, t=2, p=1.
struct Argon2Cost {
  std::uint32_t memory_kib = 19456;
  std::uint32_t passes = 2;
  std::uint32_t lanes = 1;
};

// Limits on a stored hash's parameters: beyond them verification fails without hashing, so a
// crafted `secrets.json` cannot make one attempt take unbounded memory or time.
inline constexpr std::uint32_t kMaxVerifyMemoryKib = 262144;
inline constexpr std::uint32_t kMaxVerifyPasses = 16;
inline constexpr std::uint32_t kMaxVerifyLanes = 8;

// A new Argon2id PHC string (97 characters with the default cost) with a fresh 16-byte salt.
// Refuses a password of fewer than 8 Unicode characters with kPasswordTooShort.
Result<std::string> hash_unattended_password(std::string_view password);
// Hashing with a given salt and cost, for callers that need other parameters (tests).
Result<std::string> hash_password_argon2id(std::string_view password, ByteView salt,
                                           const Argon2Cost& cost);

// Reads algorithm, version, cost and salt from the stored text and compares in constant time.
// Any text that is not such a string, or whose cost is beyond the limits, fails.
bool verify_unattended_password(std::string_view stored_hash, std::string_view password);

}  // namespace zr::settings
