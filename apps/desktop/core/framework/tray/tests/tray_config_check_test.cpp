#include "tray_config_check.hpp"

#include <gtest/gtest.h>

#include "dbus_menu.hpp"

namespace zr::framework::tray {
namespace {

Icon solid_icon(std::uint32_t width, std::uint32_t height) {
  return Icon{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x80)};
}

TrayConfig good_config() {
  TrayConfig config;
  config.id = "zavel-remote";
  config.title = "Zavel Remote";
  config.tooltip = "Zavel Remote";
  config.icon = solid_icon(32, 32);
  config.menu = {{"abrir", "Abrir Zavel Remote"}, {"", "", true, true}, {"sair", "Sair"}};
  return config;
}

TEST(TrayConfigCheck, AcceptsTheProgramsTray) { EXPECT_TRUE(check_tray_config(good_config())); }

TEST(TrayConfigCheck, RefusesWhatNoBackendCanShow) {
  struct Case {
    const char* name;
    void (*spoil)(TrayConfig&);
    const char* message;
  };
  const Case cases[] = {
      {"no size", [](TrayConfig& c) { c.icon = Icon{}; }, "ícone da bandeja inválido"},
      {"no width", [](TrayConfig& c) { c.icon = Icon{0, 16, {}}; }, "ícone da bandeja inválido"},
      {"too large", [](TrayConfig& c) { c.icon = solid_icon(2048, 1); }, "ícone da bandeja inválido"},
      {"a byte short", [](TrayConfig& c) { c.icon.rgba.pop_back(); }, "ícone da bandeja inválido"},
      {"a byte over", [](TrayConfig& c) { c.icon.rgba.push_back(0); }, "ícone da bandeja inválido"},
      {"size overflows 32 bits", [](TrayConfig& c) { c.icon = Icon{0xffffffffu, 0xffffffffu, {}}; },
       "ícone da bandeja inválido"},
      {"item without id", [](TrayConfig& c) { c.menu[0].id.clear(); }, "item de menu da bandeja sem identificador"},
      {"tooltip not UTF-8", [](TrayConfig& c) { c.tooltip = "Zavel \xff"; }, "texto da bandeja inválido"},
      {"title with NUL", [](TrayConfig& c) { c.title = std::string("Zavel\0Remote", 12); }, "texto da bandeja inválido"},
      {"item text not UTF-8", [](TrayConfig& c) { c.menu[2].text = "\xc3("; }, "texto da bandeja inválido"},
  };
  for (const Case& c : cases) {
    TrayConfig config = good_config();
    c.spoil(config);
    const Status checked = check_tray_config(config);
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().message, c.message) << c.name;
  }
}

TEST(TrayConfigCheck, SeparatorsNeedNoIdentifier) {
  TrayConfig config = good_config();
  config.menu = {{"", "", true, true}};
  EXPECT_TRUE(check_tray_config(config));
}

TEST(IconPixels, StraightRgbaBecomesArgbInNetworkOrder) {
  const Icon icon{2, 1, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}};
  const std::vector<std::uint8_t> expected{0x44, 0x11, 0x22, 0x33, 0xdd, 0xaa, 0xbb, 0xcc};
  EXPECT_EQ(argb32_network_order(icon), expected);
}

TEST(DbusmenuLabel, UnderscoresStayLiteral) {
  EXPECT_EQ(dbusmenu_label("Abrir Zavel Remote"), "Abrir Zavel Remote");
  EXPECT_EQ(dbusmenu_label("a_b__c"), "a__b____c");
  EXPECT_EQ(dbusmenu_label(""), "");
}

}  // namespace
}  // namespace zr::framework::tray
