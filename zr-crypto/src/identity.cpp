// The identity key pair and the description the page shows.
#include "zr/crypto/identity.hpp"

#include <nlohmann/json.hpp>

#include "zr/base/base64.hpp"

namespace zr::crypto {

Identity Identity::from_secret(const Key32& secret) {
  Identity identity;
  identity.secret_ = secret;
  identity.public_ = ed25519_public_key(secret);
  identity.device_id_ = device_id_from_key(identity.public_);
  return identity;
}

Identity::~Identity() { wipe(secret_); }

Signature64 Identity::sign(ByteView message) const { return ed25519_sign(secret_, message); }

IdentityInfo identity_public_info(const Identity& identity) {
  return IdentityInfo{
      .device_id = identity.device_id(),
      .device_id_formatted = format_device_id(identity.device_id()),
      .public_key = base64::encode(identity.public_key()),
  };
}

std::string identity_info_write_json(const IdentityInfo& info) {
  nlohmann::ordered_json json;
  json["device_id"] = info.device_id;
  json["device_id_formatted"] = info.device_id_formatted;
  json["public_key"] = info.public_key;
  // The three texts are ASCII by construction; replacing keeps dump() from throwing anyway.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zr::crypto
