#pragma once
// The session role as it appears on the relay ("host"/"viewer") and in log lines ("Host"/"Viewer").
#include <string_view>

#include "zr/crypto/handshake.hpp"

namespace zr::session {

using Role = crypto::Role;

constexpr std::string_view role_wire_text(Role role) { return role == Role::host ? "host" : "viewer"; }
constexpr std::string_view role_log_name(Role role) { return role == Role::host ? "Host" : "Viewer"; }

}  // namespace zr::session
