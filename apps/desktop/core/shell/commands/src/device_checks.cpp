#include "zr/shell/commands/device_checks.hpp"

#include <algorithm>

#include "zr/crypto/identity.hpp"
#include "zr/settings/recents.hpp"
#include "zr/shell/commands/answer.hpp"

namespace zr::shell {

bool is_valid_device_id(std::string_view id) {
  return id.size() == 9 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string, std::string> checked_device_id(std::string_view typed) {
  std::string id = crypto::normalize_device_id(typed);
  if (!is_valid_device_id(id)) return refuse(std::string(kInvalidId));
  return id;
}

Result<std::string, std::string> wake_mac_text(const std::filesystem::path& data_dir, const std::string& device_id,
                                               const std::optional<std::string>& mac) {
  if (mac && !mac->empty()) return *mac;
  auto entry = settings::find_recent(settings::load_recents(data_dir), device_id);
  if (!entry || !entry->mac) return refuse(std::string(kNoStoredMac));
  return *entry->mac;
}

}  // namespace zr::shell
