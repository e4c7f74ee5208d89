#include "zr/shell/update/update_info.hpp"

#include <nlohmann/json.hpp>

#include "zr/framework/updater/release_date.hpp"

namespace zr::shell::update {

UpdateInfo update_info_of(const framework::updater::PendingUpdate& update) {
  UpdateInfo info{update.version, update.current, update.notes, std::nullopt};
  if (update.date) info.date = framework::updater::format_release_date(*update.date);
  return info;
}

std::string update_info_json(const UpdateInfo& info) {
  nlohmann::ordered_json out;
  out["version"] = info.version;
  out["current"] = info.current;
  out["notes"] = info.notes ? nlohmann::ordered_json(*info.notes) : nlohmann::ordered_json(nullptr);
  out["date"] = info.date ? nlohmann::ordered_json(*info.date) : nlohmann::ordered_json(nullptr);
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string progress_json(std::uint64_t received, std::optional<std::uint64_t> total) {
  nlohmann::ordered_json out;
  out["received"] = received;
  out["total"] = total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr);
  return out.dump();
}

}  // namespace zr::shell::update
