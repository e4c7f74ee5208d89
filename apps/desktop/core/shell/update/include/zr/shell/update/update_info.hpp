#pragma once
// What the page is told about a found release (the "update-available" payload and the result
// of check_update): version, current, notes and date, in this order, absent values as null.
#include <optional>
#include <string>

#include "zr/framework/updater/updater.hpp"

namespace zr::shell::update {

struct UpdateInfo {
  std::string version;
  std::string current;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // "2025-03-01 9:05:07.0 +00:00:00"
  bool operator==(const UpdateInfo&) const = default;
};

UpdateInfo update_info_of(const framework::updater::PendingUpdate& update);
std::string update_info_json(const UpdateInfo& info);
// The "update-progress" payload: {"received": n, "total": n or null}.
std::string progress_json(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace zr::shell::update
