#pragma once
// The checks the device commands make before anything leaves this computer: a typed device ID,
// and which MAC address a wake request uses.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::shell {

inline constexpr std::string_view kInvalidId = "ID inválido";
inline constexpr std::string_view kNoStoredMac =
    "não há MAC salvo para este dispositivo (abra uma sessão com ele ao menos uma vez, ou informe o MAC)";
inline constexpr std::string_view kInvalidMac = "MAC inválido";

// Nine ASCII digits, nothing else.
bool is_valid_device_id(std::string_view id);
// The typed ID with every white-space character removed, or kInvalidId.
Result<std::string, std::string> checked_device_id(std::string_view typed);
// The given MAC when it is present and not empty; otherwise the stored one of the first recent
// entry with exactly this device ID (kNoStoredMac when there is none). The form is not checked.
Result<std::string, std::string> wake_mac_text(const std::filesystem::path& data_dir, const std::string& device_id,
                                               const std::optional<std::string>& mac);

}  // namespace zr::shell
