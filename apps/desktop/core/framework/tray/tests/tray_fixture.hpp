#pragma once
// What the bus tests share: the program's tray configuration with a small patterned icon, a
// recorder for what the tray reports, and a client connection of a host's.
#include <gtest/gtest.h>

#include "bus_support.hpp"
#include "test_watcher.hpp"
#include "zr/framework/tray/tray_icon.hpp"

namespace zr::framework::tray::testing {

inline TrayConfig program_tray_config() {
  TrayConfig config;
  config.id = "zavel-remote";
  config.title = "Zavel Remote";
  config.tooltip = "Zavel Remote";
  config.icon.width = 4;
  config.icon.height = 2;
  for (std::uint8_t i = 0; i < 4 * 2 * 4; ++i) config.icon.rgba.push_back(i);
  config.menu = {{"abrir", "Abrir Zavel Remote"}, {"", "", true, true}, {"sair", "Sair"}};
  return config;
}

class TrayBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = connect_client();
    ASSERT_TRUE(client_) << "no session bus";
  }

  std::unique_ptr<TrayIcon> make_tray(const TrayConfig& config = program_tray_config()) {
    auto tray = create_tray(config, recorder_.handlers(), AppHandle(core_));
    EXPECT_TRUE(tray) << (tray ? "" : tray.error().describe());
    return tray ? std::move(tray.value()) : nullptr;
  }

  Result<GVariantPtr> call_item(const std::string& method, GVariant* parameters) {
    return call(client_.get(), item_bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                parameters);
  }

  std::shared_ptr<AppCore> core_ = fake_core();
  TrayRecorder recorder_;
  GRef<GDBusConnection> client_;
};

}  // namespace zr::framework::tray::testing
