#pragma once
// What the local data commands use of the application state, and of the application itself
// (exit and start at log-in). None of it needs the network, so these commands run on the main
// thread and are exercised by the fuzz build on a temporary data directory.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "zr/base/event_sink.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/settings/shared_settings.hpp"

namespace zr::shell {

// The cache of recents.json, in the file's order, with the flags as stored.
struct RecentsCache {
  std::mutex mutex;
  std::vector<settings::RecentSession> list;
};

// How the unattended-password commands write and remove secrets.json; tests put failures in.
struct SecretsFile {
  std::function<Status(const std::filesystem::path&, const settings::Secrets&)> save = settings::save_secrets;
  std::function<Status(const std::filesystem::path&)> remove = settings::remove_secrets;
};

struct LocalState {
  crypto::Identity identity;
  std::filesystem::path data_dir;
  std::shared_ptr<settings::SharedSettings> settings;
  std::shared_ptr<RecentsCache> recents;
  std::shared_ptr<EventSink> events;  // "recents-changed"
  SecretsFile secrets_file;
};

// Start at log-in, as the autostart plug-in offers it.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// The application handle's part in these commands.
struct AppControl {
  std::function<void(int code)> exit;
  std::shared_ptr<Autostart> autostart;  // null: start at log-in is unavailable
};

}  // namespace zr::shell
