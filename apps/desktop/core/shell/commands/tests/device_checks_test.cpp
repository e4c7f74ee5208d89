// The device commands' checks: which typed IDs are device IDs, and which MAC a wake request uses.
#include "zr/shell/commands/device_checks.hpp"

#include <gtest/gtest.h>

#include "commands_fixture.hpp"

namespace zr::shell {
namespace {

using namespace testing;

TEST(DeviceChecks, TypedIds) {
  struct Row {
    const char* typed;
    const char* id;  // nullptr: "ID inválido"
  };
  const Row rows[] = {
      {"123456789", "123456789"},   {" 123 456 789 ", "123456789"}, {"123\t456\n789", "123456789"},
      {"000000000", "000000000"},   {"12345678", nullptr},          {"12345678a", nullptr},
      {"1234567890", nullptr},      {"", nullptr},                  {"１２３４５６７８９", nullptr},
      {"123-456-789", nullptr},     {"123 456 789\xc2\xa0", "123456789"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    auto checked = checked_device_id(row.typed);
    if (row.id) {
      ASSERT_TRUE(checked);
      EXPECT_EQ(*checked, row.id);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), "ID inválido");
    }
  }
}

TEST(DeviceChecks, WakeMacFromTheArgumentOrTheStoredEntry) {
  TempDir dir;
  ASSERT_TRUE(settings::save_recents(dir.path(), {settings::RecentSession{"1", std::nullopt, 0, false, "aa:bb:cc:dd:ee:ff", false},
                                                  settings::RecentSession{"2", std::nullopt, 0, false, std::nullopt, false},
                                                  settings::RecentSession{"3", std::nullopt, 0, false, "", false}}));
  struct Row {
    const char* device;
    std::optional<std::string> mac;
    const char* result;  // nullptr: no stored MAC
  };
  const Row rows[] = {
      {"1", std::nullopt, "aa:bb:cc:dd:ee:ff"}, {"1", "", "aa:bb:cc:dd:ee:ff"}, {"1", "01:02:03", "01:02:03"},
      {" 1", std::nullopt, nullptr},            {"2", std::nullopt, nullptr},  {"9", std::nullopt, nullptr},
      {"3", std::nullopt, ""},  // a stored empty MAC is used, and fails the packet's check later
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    auto mac = wake_mac_text(dir.path(), row.device, row.mac);
    if (row.result) {
      ASSERT_TRUE(mac);
      EXPECT_EQ(*mac, row.result);
    } else {
      ASSERT_FALSE(mac);
      EXPECT_EQ(mac.error(),
                "não há MAC salvo para este dispositivo (abra uma sessão com ele ao menos uma vez, ou informe o MAC)");
    }
  }
}

}  // namespace
}  // namespace zr::shell
