#pragma once
// Session negotiation payloads: what two devices send each other inside `signal` messages.
// A payload is a JSON object tagged by "kind"; built as a value whose keys are sorted.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"
#include "zr/protocol/permissions.hpp"

namespace zr::protocol {

namespace payload {

struct SessionRequest {
  std::string session_id;
  std::optional<std::string> requester_alias;
  std::string public_key;  // standard Base64 of the requester's identity key
  bool use_password = false;
  bool operator==(const SessionRequest&) const = default;
};

struct SessionAccept {
  std::string session_id;
  Permissions permissions;
  std::string relay;
  bool operator==(const SessionAccept&) const = default;
};

struct SessionReject {
  std::string session_id;
  std::string reason;
  bool operator==(const SessionReject&) const = default;
};

struct SessionEnd {
  std::string session_id;
  bool operator==(const SessionEnd&) const = default;
};

struct Wake {
  std::string mac;
  bool operator==(const Wake&) const = default;
};

}  // namespace payload

using SignalPayload = std::variant<payload::SessionRequest, payload::SessionAccept, payload::SessionReject,
                                   payload::SessionEnd, payload::Wake>;

// The payload as a JSON object (every member present, keys sorted). Cannot fail.
nlohmann::json signal_payload_to_value(SignalPayload payload);

// Reads a received payload; the error is a short English description.
Result<SignalPayload, std::string> signal_payload_from_value(nlohmann::json value);

}  // namespace zr::protocol
