#pragma once
// A local state on a fresh temporary data directory, with recorded events and a start-at-log-in
// switch kept in memory, for the command tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zr/crypto/primitives.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/commands/answer.hpp"
#include "zr/shell/commands/local_state.hpp"
#include "zr/shell/testing/recorded_events.hpp"
#include "zr/shell/testing/temp_dir.hpp"

namespace zr::shell::testing {

class MemoryAutostart : public Autostart {
 public:
  Status enable() override {
    if (failing) return fail("não foi possível gravar a entrada de início automático");
    enabled = true;
    return {};
  }
  Status disable() override {
    if (failing) return fail("não foi possível remover a entrada de início automático");
    enabled = false;
    return {};
  }
  Result<bool> is_enabled() override {
    if (failing) return fail("não foi possível ler a entrada de início automático");
    return enabled;
  }
  bool enabled = false;
  bool failing = false;
};

inline crypto::Identity fixed_identity() {
  crypto::Key32 secret{};
  secret.fill(3);
  return crypto::Identity::from_secret(secret);
}

class LocalFixture : public ::testing::Test {
 protected:
  LocalFixture()
      : state{fixed_identity(), dir.path(), std::make_shared<settings::SharedSettings>(),
              std::make_shared<RecentsCache>(), events} {
    state.settings->value = settings::settings_default();
  }

  // recents.json holding these entries, in this order.
  void store_recents(const std::vector<settings::RecentSession>& list) {
    ASSERT_TRUE(settings::save_recents(dir.path(), list));
  }
  static nlohmann::json parsed(const Answer& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? nlohmann::json::parse(answer.value()) : nlohmann::json();
  }
  static std::vector<std::string> ids(const nlohmann::json& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry["device_id"]);
    return out;
  }

  TempDir dir;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<MemoryAutostart> autostart = std::make_shared<MemoryAutostart>();
  LocalState state;
  int exit_code = -1;
  AppControl app{[this](int code) { exit_code = code; }, autostart};
};

}  // namespace zr::shell::testing
