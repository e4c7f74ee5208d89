#include <argon2.h>
#include <openssl/crypto.h>

#include <charconv>
#include <vector>

#include "utf8.hpp"
#include "zr/base/base64.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::settings {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// libargon2's own lower bounds; below them it refuses to hash.
constexpr std::size_t kMinSaltBytes = 8;
constexpr std::size_t kMinHashBytes = 4;

struct PhcHash {
  argon2_type type = Argon2_id;
  std::uint32_t version = ARGON2_VERSION_13;
  Argon2Cost cost;
  Bytes salt;
  Bytes hash;
};

// The PHC form of Base64: standard alphabet without padding.
std::string phc_base64(ByteView bytes) {
  std::string text = base64::encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::optional<Bytes> phc_base64_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 == 1 || text.find('=') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string padded(text);
  padded.append((4 - padded.size() % 4) % 4, '=');
  return base64::decode(padded);
}

// A decimal without sign or leading zeros that fits 32 bits.
std::optional<std::uint32_t> parse_decimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_parameter(std::string_view text, std::string_view name) {
  if (text.substr(0, name.size()) != name) return std::nullopt;
  return parse_decimal(text.substr(name.size()));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "$<algorithm>[$v=<version>]$m=<m>,t=<t>,p=<p>$<salt>$<hash>". libargon2's own decoder would
// need the algorithm from us and take a missing version as 16; the stored text decides here,
// and a missing version means 19.
std::optional<PhcHash> parse_phc(std::string_view text) {
  if (text.empty() || text.front() != '$') return std::nullopt;
  std::vector<std::string_view> parts = split(text.substr(1), '$');
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;

  PhcHash phc;
  if (parts[0] == "argon2id") {
    phc.type = Argon2_id;
  } else if (parts[0] == "argon2i") {
    phc.type = Argon2_i;
  } else if (parts[0] == "argon2d") {
    phc.type = Argon2_d;
  } else {
    return std::nullopt;
  }

  std::size_t next = 1;
  if (parts.size() == 5) {
    const auto version = parse_parameter(parts[1], "v=");
    if (!version || (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13)) {
      return std::nullopt;
    }
    phc.version = *version;
    next = 2;
  }

  const std::vector<std::string_view> params = split(parts[next], ',');
  if (params.size() != 3) return std::nullopt;
  const auto m = parse_parameter(params[0], "m=");
  const auto t = parse_parameter(params[1], "t=");
  const auto p = parse_parameter(params[2], "p=");
  if (!m || !t || !p) return std::nullopt;
  phc.cost = Argon2Cost{*m, *t, *p};

  auto salt = phc_base64_decode(parts[next + 1]);
  auto hash = phc_base64_decode(parts[next + 2]);
  if (!salt || !hash) return std::nullopt;
  phc.salt = std::move(*salt);
  phc.hash = std::move(*hash);
  return phc;
}

bool cost_within_limits(const Argon2Cost& cost) {
  return cost.lanes >= 1 && cost.lanes <= kMaxVerifyLanes && cost.passes >= 1 &&
         cost.passes <= kMaxVerifyPasses && cost.memory_kib >= 8 * cost.lanes &&
         cost.memory_kib <= kMaxVerifyMemoryKib;
}

int argon2_raw(argon2_type type, std::uint32_t version, const Argon2Cost& cost,
               std::string_view password, ByteView salt, std::span<std::uint8_t> out) {
  return argon2_hash(cost.passes, cost.memory_kib, cost.lanes, password.data(), password.size(),
                     salt.data(), salt.size(), out.data(), out.size(), nullptr, 0, type, version);
}

}  // namespace

Result<std::string> hash_password_argon2id(std::string_view password, ByteView salt,
                                           const Argon2Cost& cost) {
  Bytes hash(kHashBytes);
  const int status = argon2_raw(Argon2_id, ARGON2_VERSION_13, cost, password, salt, hash);
  if (status != ARGON2_OK) return fail("erro ao gerar o hash da senha", argon2_error_message(status));
  std::string text = "$argon2id$v=19$m=" + std::to_string(cost.memory_kib) +
                     ",t=" + std::to_string(cost.passes) + ",p=" + std::to_string(cost.lanes) +
                     "$" + phc_base64(salt) + "$" + phc_base64(hash);
  crypto::wipe(hash);
  return text;
}

Result<std::string> hash_unattended_password(std::string_view password) {
  if (detail::count_characters(password) < kMinPasswordCharacters) {
    return fail(std::string(kPasswordTooShort));
  }
  const auto salt = crypto::random_array<kSaltBytes>();
  return hash_password_argon2id(password, salt, Argon2Cost{});
}

bool verify_unattended_password(std::string_view stored_hash, std::string_view password) {
  const std::optional<PhcHash> phc = parse_phc(stored_hash);
  if (!phc || !cost_within_limits(phc->cost) || phc->salt.size() < kMinSaltBytes ||
      phc->hash.size() < kMinHashBytes) {
    return false;
  }
  Bytes computed(phc->hash.size());
  const int status = argon2_raw(phc->type, phc->version, phc->cost, password, phc->salt, computed);
  const bool same =
      status == ARGON2_OK && CRYPTO_memcmp(computed.data(), phc->hash.data(), computed.size()) == 0;
  crypto::wipe(computed);
  return same;
}

}  // namespace zr::settings
