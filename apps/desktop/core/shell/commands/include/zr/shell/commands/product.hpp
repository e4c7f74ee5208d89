#pragma once
// The product's name and version, as the configuration, the about screen and the signal
// server's registration all give them.
#include <string_view>

#include "zr/protocol/signal/client_msg.hpp"

namespace zr::shell {

inline constexpr std::string_view kProductName = "Zavel Remote";
inline constexpr std::string_view kVersion = protocol::kAppVersion;
static_assert(kVersion == "0.2.2");

}  // namespace zr::shell
