/*
 * Joins a fixed product token, a slash and the running version into the User-Agent header of both
 * the feed and the download request.
 */
#pragma once
#include <string>
#include <string_view>

namespace zr::framework::updater::detail {

inline std::string user_agent(std::string_view current_version) {
  return "ZavelRemote-Updater/" + std::string(current_version);
}

}  // namespace zr::framework::updater::detail
