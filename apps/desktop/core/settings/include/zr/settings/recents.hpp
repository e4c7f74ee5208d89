#pragma once
// The recent-devices list (`recents.json`): the devices this installation worked with, their
// last use, favourite flag, last known MAC address and saved-password flag.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/event_sink.hpp"
#include "zr/base/result.hpp"

namespace zr::settings {

inline constexpr std::string_view kRecentsFileName = "recents.json";
inline constexpr std::string_view kRecentsChangedEvent = "recents-changed";

struct RecentSession {
  std::string device_id;
  std::optional<std::string> alias;
  std::uint64_t last_seen = 0;
  bool favorite = false;
  std::optional<std::string> mac;
  bool saved_password = false;

  bool operator==(const RecentSession&) const = default;
};

// Missing, unreadable or malformed file: an empty list.
std::vector<RecentSession> load_recents(const std::filesystem::path& data_dir);
Status save_recents(const std::filesystem::path& data_dir, const std::vector<RecentSession>& list);

// The strict reader of a recents document.
Result<std::vector<RecentSession>> recents_from_json(std::string_view text);
// The compact form (the list commands' result text).
std::string recent_session_write_json(const std::vector<RecentSession>& list);
// The file form.
Result<std::string> recents_write_pretty(const std::vector<RecentSession>& list);

// Fresh saved_password flags from `access.json`, then newest first (a stable sort).
std::vector<RecentSession> annotate_recents(const std::filesystem::path& data_dir,
                                            std::vector<RecentSession> list);

// The first entry whose device_id equals `device_id` byte for byte.
std::optional<RecentSession> find_recent(std::vector<RecentSession> list, std::string_view device_id);

// Whole seconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t unix_now_secs();

// Records the MAC address of a listed device from the file (not any cached copy); when it
// changed, saves the list (a save error is dropped) and emits "recents-changed" with null.
void remember_device_mac(const std::filesystem::path& data_dir, std::string_view device_id,
                         std::string_view mac, EventSink& events);

}  // namespace zr::settings
