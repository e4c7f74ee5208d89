// The built-in configuration: product identity, the main window, the updater's settings, the
// package, the grants, the page's files with their policy, and the icon drawn by the program.
#include "zr/shell/build_context.hpp"

#include <gtest/gtest.h>

#include <set>

#include "zr/base/base64.hpp"
#include "zr/session/peer_key.hpp"
#include "zr/shell/default_icon.hpp"
#include "zr/shell/grants.hpp"
#include "zr/shell/tray.hpp"

namespace zr::shell {
namespace {

framework::ApplicationContext built() {
  auto context = build_context(framework::embedded_assets());
  EXPECT_TRUE(context) << (context ? "" : context.error().describe());
  return context ? std::move(context).value() : framework::ApplicationContext{};
}

TEST(BuildContext, ProductWindowAndPackage) {
  const auto context = built();
  EXPECT_EQ(context.product_name, "Zavel Remote");
  EXPECT_EQ(context.version, "0.2.2");
  EXPECT_EQ(context.identifier.size(), 19u);
  EXPECT_EQ(std::count(context.identifier.begin(), context.identifier.end(), '.'), 2);
  EXPECT_EQ(context.identifier.find('/'), std::string::npos);  // one plain folder name

  ASSERT_EQ(context.windows.size(), 1u);
  framework::WindowConfig main;
  main.label = "main";
  main.title = "Zavel Remote";
  main.page = "index.html";
  main.inner = {1120, 720};
  main.min_inner = framework::Size{880, 560};
  main.center = true;
  main.accelerated_compositing = false;  // a page that mostly stands still
  EXPECT_EQ(context.windows[0], main);

  EXPECT_EQ(context.package.name, "Zavel Remote");
  EXPECT_EQ(context.package.version, "0.2.2");
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "Zavel Remote \xE2\x80\x94 acesso remoto da Zavel");
  EXPECT_EQ(context.package.package_name, "zavel-remote");
}

TEST(BuildContext, UpdaterSettingsHoldOneFeedAndAReadableKey) {
  const auto updater = built().updater;
  ASSERT_EQ(updater.endpoints.size(), 1u);
  EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(updater.endpoints[0].ends_with("/releases/latest.json"));
  EXPECT_EQ(updater.install_mode, "passive");

  ASSERT_EQ(updater.public_key.size(), 152u);
  auto text = base64::decode(updater.public_key);
  ASSERT_TRUE(text);
  const std::string key_text(text->begin(), text->end());
  const auto first_break = key_text.find('\n');
  ASSERT_NE(first_break, std::string::npos);
  EXPECT_TRUE(key_text.starts_with("untrusted comment: "));
  const std::string key_line = key_text.substr(first_break + 1, key_text.size() - first_break - 2);
  EXPECT_EQ(key_text.back(), '\n');
  auto key = base64::decode(key_line);
  ASSERT_TRUE(key);
  ASSERT_EQ(key->size(), 42u);  // algorithm tag, key ID, public key
  EXPECT_EQ((*key)[0], 'E');
  EXPECT_EQ((*key)[1], 'd');
  // The last 32 bytes are a point of the curve (a real decompression, not just a length).
  const std::string public_key = base64::encode(ByteView(key->data() + 10, 32));
  EXPECT_TRUE(session::parse_peer_public_key(public_key)) << public_key;
}

TEST(BuildContext, GrantsCoverWhatThePageUsesForBothWindowsAndNothingElse) {
  const auto context = built();
  const auto& grants = context.capabilities.grants();
  ASSERT_EQ(grants.size(), 102u);
  std::set<std::string> names;
  std::map<std::string, int> areas;
  for (const auto& grant : grants) {
    names.insert(grant.operation);
    ++areas[grant.operation.substr(0, grant.operation.find('.'))];
    EXPECT_EQ(grant.window_patterns, (std::vector<std::string>{"main", "session-*"}));
    EXPECT_TRUE(grant.local_only);
  }
  EXPECT_EQ(names.size(), 102u);
  EXPECT_EQ(areas, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22}, {"path", 8},
                                               {"process", 2}, {"resources", 1}, {"tray", 12}, {"updater", 4},
                                               {"webview", 4}, {"window", 32}}));
  // Every operation the framework answers itself and the page's seam uses.
  for (const char* used : {"app.name", "app.version", "app.identifier", "event.listen", "event.unlisten", "event.emit",
                           "event.emit_to", "process.exit", "process.restart", "window.close", "window.set_focus",
                           "window.set_title", "window.set_fullscreen", "window.is_fullscreen", "window.is_visible",
                           "window.is_minimized", "window.is_focused", "window.title", "window.list"}) {
    EXPECT_TRUE(names.contains(used)) << used;
  }
  const auto& list = context.capabilities;
  for (const char* label : {"main", "session-", "session-0123456789abcdef0123456789abcdef"}) {
    EXPECT_TRUE(list.allows("window.close", label, true)) << label;
  }
  EXPECT_FALSE(list.allows("window.close", "other", true));
  EXPECT_FALSE(list.allows("window.close", "Main", true));
  EXPECT_FALSE(list.allows("window.close", "main", false));  // a page from elsewhere gets nothing
  for (const char* refused : {"window.show", "window.hide", "window.minimize", "window.set_size", "window.set_position",
                              "autostart.enable", "autostart.disable", "autostart.is_enabled"}) {
    EXPECT_FALSE(list.allows(refused, "main", true)) << refused;
  }
}

TEST(BuildContext, PageFilesWithTheirPolicy) {
  const auto context = built();
  EXPECT_TRUE(context.assets.find("/index.html"));
  ASSERT_EQ(context.asset_headers.size(), 1u);
  const auto& [name, policy] = context.asset_headers[0];
  EXPECT_EQ(name, "Content-Security-Policy");
  EXPECT_EQ(policy.find('\n'), std::string::npos);
  for (const char* part : {"default-src 'none'", "script-src 'self'", "connect-src 'self' ws://127.0.0.1:*",
                           "img-src 'self' data: blob:", "media-src 'self' data: blob:"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << part;
  }
}

// The icon is part of the program, so the tray and the windows always have one.
TEST(DefaultIcon, DrawnWithTransparentCornersAndAnOpaqueTile) {
  const auto context = built();
  ASSERT_TRUE(context.default_icon);
  const framework::Icon& icon = *context.default_icon;
  EXPECT_EQ(icon, default_icon());  // the same pixels every time
  ASSERT_EQ(icon.width, kIconSize);
  ASSERT_EQ(icon.height, kIconSize);
  ASSERT_EQ(icon.rgba.size(), std::size_t{kIconSize} * kIconSize * 4);
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return icon.rgba[(y * icon.width + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(kIconSize - 1, kIconSize - 1), 0);
  EXPECT_EQ(alpha(kIconSize / 2, kIconSize / 2), 255);
  // The tile's colour is the accent orange where no bar lies (the right half of the middle).
  const std::uint8_t* tile = &icon.rgba[((kIconSize / 2) * icon.width + kIconSize * 7 / 8) * 4];
  EXPECT_EQ(tile[0], 0xF9);
  EXPECT_EQ(tile[1], 0x73);
  EXPECT_EQ(tile[2], 0x16);
}

TEST(TrayConfig, MenuAndTooltip) {
  const framework::TrayConfig config = tray_config(default_icon());
  EXPECT_EQ(config.id, "zavel-remote");
  EXPECT_EQ(config.tooltip, "Zavel Remote");
  EXPECT_FALSE(config.menu_on_left_click);
  EXPECT_EQ(config.icon, default_icon());
  ASSERT_EQ(config.menu.size(), 3u);
  EXPECT_EQ(config.menu[0].id, "abrir");
  EXPECT_EQ(config.menu[0].text, "Abrir Zavel Remote");
  EXPECT_TRUE(config.menu[1].separator);
  EXPECT_EQ(config.menu[2].id, "sair");
  EXPECT_EQ(config.menu[2].text, "Sair");
  for (const auto& item : config.menu) EXPECT_TRUE(item.enabled);
}

}  // namespace
}  // namespace zr::shell
