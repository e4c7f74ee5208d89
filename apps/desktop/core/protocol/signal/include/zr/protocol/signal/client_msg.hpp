#pragma once
// Messages this device sends to the signal server. Each is one compact JSON object whose first
// member "t" is the tag; the other members follow in a fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace zr::protocol {

namespace client {

struct Register {
  std::string device_id;
  std::string public_key;  // standard Base64 of the 32-byte identity key
  std::optional<std::string> alias;
  std::string app_version;
  std::uint16_t proto_version = 1;
};

struct Lookup {
  std::string device_id;
};

struct Signal {
  std::string to;
  nlohmann::json payload;
};

struct Wake {
  std::string device_id;
  std::string mac;
};

struct Ping {};

}  // namespace client

using ClientMsg = std::variant<client::Register, client::Lookup, client::Signal, client::Wake, client::Ping>;

inline constexpr std::string_view kAppVersion = "0.2.2";
inline constexpr std::uint16_t kProtoVersion = 1;

// Appends the message's compact JSON text to `out`. Cannot fail.
void client_msg_write_json(const ClientMsg& msg, std::string& out);

}  // namespace zr::protocol
