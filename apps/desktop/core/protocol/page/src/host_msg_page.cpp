#include "zr/protocol/page/host_msg_page.hpp"

#include <type_traits>

#include "zr/protocol/permissions.hpp"

namespace zr::protocol {
namespace {

using json = nlohmann::json;

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// {"<variant>": fields}; nlohmann::json keeps object members sorted by key in byte order.
json tagged(const char* variant, json fields) {
  json out = json::object();
  out[variant] = std::move(fields);
  return out;
}

}  // namespace

json monitor_info_to_value(const MonitorInfo& monitor) {
  return json{{"id", monitor.id}, {"name", monitor.name}, {"x", monitor.x}, {"y", monitor.y},
              {"w", monitor.w},   {"h", monitor.h},       {"primary", monitor.primary}};
}

json host_msg_to_value(const HostMsg& msg) {
  return std::visit(
      [](const auto& m) -> json {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, host::AuthRequired>) {
          return json("AuthRequired");
        } else if constexpr (std::is_same_v<M, host::AuthResult>) {
          return tagged("AuthResult", json{{"ok", m.ok}});
        } else if constexpr (std::is_same_v<M, host::Ready>) {
          json monitors = json::array();
          for (const MonitorInfo& monitor : m.monitors) monitors.push_back(monitor_info_to_value(monitor));
          return tagged("Ready", json{{"monitors", std::move(monitors)},
                                      {"active", m.active},
                                      {"permissions", permissions_to_value(m.permissions)},
                                      {"host_alias", optional_text(m.host_alias)},
                                      {"host_mac", optional_text(m.host_mac)}});
        } else if constexpr (std::is_same_v<M, host::Frame>) {
          json jpeg = json::array();
          jpeg.get_ref<json::array_t&>().reserve(m.jpeg.size());
          for (std::uint8_t byte : m.jpeg) jpeg.push_back(byte);
          return tagged("Frame", json{{"monitor", m.monitor},
                                      {"x", m.x},
                                      {"y", m.y},
                                      {"w", m.w},
                                      {"h", m.h},
                                      {"keyframe", m.keyframe},
                                      {"jpeg", std::move(jpeg)}});
        } else if constexpr (std::is_same_v<M, host::Cursor>) {
          return tagged("Cursor", json{{"x", m.x}, {"y", m.y}, {"visible", m.visible}});
        } else if constexpr (std::is_same_v<M, host::Clipboard>) {
          return tagged("Clipboard", json{{"text", m.text}});
        } else {
          static_assert(std::is_same_v<M, host::End>);
          return tagged("End", json{{"reason", m.reason}});
        }
      },
      msg);
}

std::string page_json_text(const json& value) {
  // The replace handler keeps dump() from throwing on invalid UTF-8 in a text.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

std::string host_msg_page_text(const HostMsg& msg) { return page_json_text(host_msg_to_value(msg)); }

}  // namespace zr::protocol
