// The stored half of save_settings: merging, reading back, writing, and what stays when either
// fails.
#include "zr/shell/commands/settings_patch.hpp"

#include <gtest/gtest.h>

#include "commands_fixture.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using nlohmann::json;

class SettingsPatch : public ::testing::Test {
 protected:
  SettingsPatch() { shared.value = settings::settings_default(); }
  Result<PatchOutcome, std::string> apply(const json& patch) { return apply_settings_patch(shared, dir.path(), patch); }
  TempDir dir;
  settings::SharedSettings shared;
};

TEST_F(SettingsPatch, AcceptedPatches) {
  struct Row {
    const char* patch;
    const char* key;      // nullptr: nothing changes
    json value;
    bool connection_changed;
  };
  const Row rows[] = {
      {R"({"theme":"dark"})", "theme", "dark", false},
      {R"({"Theme":"light","nao_existe":5})", nullptr, nullptr, false},
      {R"([])", nullptr, nullptr, false},
      {R"({})", nullptr, nullptr, false},
      {R"(null)", nullptr, nullptr, false},
      {R"("texto")", nullptr, nullptr, false},
      {R"({"alias":"Sala"})", "alias", "Sala", true},
      {R"({"alias":"Sala"})", nullptr, nullptr, false},  // the same alias again
      {R"({"server_url":"não é uma URL"})", "server_url", "não é uma URL", true},
      {R"({"direct_port":65535,"auto_disconnect_minutes":4294967295})", "direct_port", 65535, false},
      {R"({"unattended_enabled":true,"autostart_initialized":false})", "unattended_enabled", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.patch);
    const json before = settings::settings_to_value(shared.value);
    std::filesystem::remove(dir.path() / "settings.json");
    auto outcome = apply(json::parse(row.patch));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->connection_changed, row.connection_changed);
    json expected = before;
    if (row.key) {
      EXPECT_NE(before[row.key], row.value);
      const json patch = json::parse(row.patch);
      for (const auto& [key, value] : patch.items()) expected[key] = value;
    }
    EXPECT_EQ(settings::settings_to_value(outcome->stored), expected);
    EXPECT_EQ(shared.value, outcome->stored);
    // Written on every call, also when nothing changed.
    EXPECT_EQ(settings::load_settings(dir.path()), outcome->stored);
  }
}

TEST_F(SettingsPatch, RefusedPatchesChangeNothing) {
  struct Row {
    const char* patch;
    const char* error;
  };
  const Row rows[] = {
      {R"({"theme":5})", "invalid type: integer `5`, expected a string"},
      {R"({"alias":null})", "invalid type: null, expected a string"},
      {R"({"direct_port":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"direct_port":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"direct_port":7080.5})", "invalid type: floating point `7080.5`, expected u16"},
      {R"({"direct_port":"7080"})", R"(invalid type: string "7080", expected u16)"},
      // The first bad value in the byte order of the names is told; nothing else applies.
      {R"({"theme":"dark","alias":7})", "invalid type: integer `7`, expected a string"},
  };
  shared.value.alias = "antes";
  ASSERT_TRUE(settings::save_settings_file(dir.path(), shared.value));
  const std::string file_before = dir.read("settings.json");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.patch);
    auto outcome = apply(json::parse(row.patch));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), row.error);
    EXPECT_EQ(shared.value.alias, "antes");
    EXPECT_EQ(shared.value.theme, "system");
    EXPECT_EQ(dir.read("settings.json"), file_before);
  }
}

TEST_F(SettingsPatch, AFailedWriteKeepsTheSharedSettings) {
  dir.block_writes_of("settings.json");
  auto outcome = apply(json::parse(R"({"server_url":"wss://outro/v1/signal"})"));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("gravando settings.json")) << outcome.error();
  EXPECT_EQ(shared.value.server_url, settings::kDefaultServerUrl);
}

TEST_F(SettingsPatch, AHugeAliasIsStoredAsIs) {
  const std::string huge(10 * 1024 * 1024, 'x');
  auto outcome = apply(json{{"alias", huge}, {"theme", std::string(1024 * 1024, '<')}});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(settings::load_settings(dir.path()).alias, huge);
}

}  // namespace
}  // namespace zr::shell
