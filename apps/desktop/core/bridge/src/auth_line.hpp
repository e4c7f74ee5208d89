#pragma once
// The page's authentication line, "auth {token} {session_id}", split at every single space
// (consecutive spaces give empty words); words after the third are ignored.
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::bridge {

inline constexpr std::string_view kNoAuth = "sem autenticação";
inline constexpr std::string_view kBadToken = "token inválido";
inline constexpr std::string_view kNoSessionId = "sem session_id";

// The session ID, or the failure text "token inválido" / "sem session_id". The token is
// compared in constant time.
Result<std::string, std::string> check_auth_line(std::string_view line, std::string_view token);

// "sessão {id} desconhecida"
std::string unknown_session_text(std::string_view session_id);

}  // namespace zr::bridge
