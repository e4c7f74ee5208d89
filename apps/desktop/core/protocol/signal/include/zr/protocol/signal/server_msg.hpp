#pragma once
// Messages the signal server sends to this device, read strictly: one JSON object tagged by "t",
// fields matched by name, unknown members skipped, any fault rejecting the whole message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::protocol {

// The relay the server assigned to this device.
struct RelayInfo {
  std::string addr;
  bool operator==(const RelayInfo&) const = default;
};

enum class ServerErrorCode { NotRegistered, PeerOffline, BadMessage, IdMismatch, Unsupported };

// "not_registered", "peer_offline", ... (the wire and event form).
std::string_view server_error_code_to_value(ServerErrorCode code);
// "NotRegistered", "PeerOffline", ... (the form log lines use).
std::string_view server_error_code_log_name(ServerErrorCode code);
std::optional<ServerErrorCode> server_error_code_from_value(std::string_view text);

namespace server {

struct Registered {
  std::string device_id;
  RelayInfo relay;
  bool operator==(const Registered&) const = default;
};

struct LookupResult {
  std::string device_id;
  bool online = false;
  std::optional<std::string> alias;
  std::optional<std::string> public_key;
  bool operator==(const LookupResult&) const = default;
};

struct Signal {
  std::string from;
  nlohmann::json payload;  // unread; judged by the payload reader
  bool operator==(const Signal&) const = default;
};

struct WakeResult {
  std::string device_id;
  std::uint32_t helpers = 0;
  bool operator==(const WakeResult&) const = default;
};

struct Error {
  ServerErrorCode code = ServerErrorCode::BadMessage;
  std::string message;
  bool operator==(const Error&) const = default;
};

struct Pong {
  bool operator==(const Pong&) const = default;
};

}  // namespace server

using ServerMsg = std::variant<server::Registered, server::LookupResult, server::Signal,
                               server::WakeResult, server::Error, server::Pong>;

// Reads one server message from the complete text of a WebSocket text message. The error is a
// short English description for the log.
Result<ServerMsg, std::string> server_msg_from_json(std::string_view text);

}  // namespace zr::protocol
