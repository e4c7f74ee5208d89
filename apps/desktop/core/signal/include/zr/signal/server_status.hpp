#pragma once
// The connection status the page shows, and the connection settings the shell hands the task.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zr::signal {

// The built-in second server, tried in turn with the default one. Addressed by IP so a blocked
// name lookup cannot stop it, and always TLS so whoever blocks the default server cannot push
// the device onto an unencrypted signalling path.
inline constexpr std::string_view kFallbackServerUrl = "wss://203.0.113.7/v1/signal";

struct ServerStatus {
  std::string state = "offline";  // "offline", "connecting" or "online"
  std::optional<std::string> relay;
  std::optional<std::string> message;

  bool operator==(const ServerStatus&) const = default;
};

// {"state":…,"relay":…,"message":…} in this order; absent values are null.
std::string server_status_write_json(const ServerStatus& status);

struct SignalConfig {
  std::string url;
  std::optional<std::string> fallback_url;
  std::optional<std::string> alias;

  bool operator==(const SignalConfig&) const = default;
};

// The shell's rule: the fallback joins exactly when `server_url` is byte for byte the built-in
// default; the alias is passed on as stored.
SignalConfig signal_config_for(std::string server_url, std::string alias);

// A record shared between the task and its callers. The lock is held only to copy or replace
// the value, never across a wait.
template <typename T>
class SharedRecord {
 public:
  explicit SharedRecord(T value) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace zr::signal
