#include "zr/signal/server_status.hpp"

#include "zr/protocol/signal/json_text.hpp"
#include "zr/settings/settings.hpp"

namespace zr::signal {
namespace {

void optional_text(std::string& out, const std::optional<std::string>& value) {
  if (value) protocol::write_json_string(out, *value);
  else out.append("null");
}

}  // namespace

std::string server_status_write_json(const ServerStatus& status) {
  std::string out = "{\"state\":";
  protocol::write_json_string(out, status.state);
  out.append(",\"relay\":");
  optional_text(out, status.relay);
  out.append(",\"message\":");
  optional_text(out, status.message);
  out.push_back('}');
  return out;
}

SignalConfig signal_config_for(std::string server_url, std::string alias) {
  SignalConfig config;
  if (server_url == settings::kDefaultServerUrl) config.fallback_url = std::string(kFallbackServerUrl);
  config.url = std::move(server_url);
  config.alias = std::move(alias);
  return config;
}

}  // namespace zr::signal
