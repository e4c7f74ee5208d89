/*
 * Refuses a tray configuration at the first rule it breaks, in the order icon size, pixel count,
 * texts, menu items, and reorders icon pixels for the bus. The reordering does no checks of its
 * own.
 */
#include "tray_config_check.hpp"

#include <glib.h>

namespace zr::framework::tray {
namespace {

// D-Bus strings and GTK labels are UTF-8 without NUL bytes.
bool plain_utf8(const std::string& text) {
  // The explicit length matters: with it a NUL inside the text fails, while a length of -1 would
  // stop there and accept the rest unseen.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

Status check_tray_config(const TrayConfig& config) {
  const Icon& icon = config.icon;
  if (icon.width == 0 || icon.height == 0 || icon.width > kMaxIconSide || icon.height > kMaxIconSide)
    return fail("ícone da bandeja inválido", "tamanho " + std::to_string(icon.width) + "x" + std::to_string(icon.height));
  // Widened to 64 bits before multiplying; a 16x16 icon must have 1024 bytes.
  const std::uint64_t expected = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.rgba.size() != expected)
    return fail("ícone da bandeja inválido", std::to_string(icon.rgba.size()) + " bytes para " +
                                                std::to_string(expected));
  for (const std::string* text : {&config.id, &config.title, &config.tooltip}) {
    if (!plain_utf8(*text)) return fail("texto da bandeja inválido", "não é UTF-8");
  }
  for (const TrayMenuItem& item : config.menu) {
    if (!item.separator && item.id.empty()) return fail("item de menu da bandeja sem identificador", item.text);
    if (!plain_utf8(item.text)) return fail("texto da bandeja inválido", "não é UTF-8");
  }
  return {};
}

std::vector<std::uint8_t> argb32_network_order(const Icon& icon) {
  std::vector<std::uint8_t> out(icon.rgba.size());
  // Alpha moves to the front: 10 20 30 FF becomes FF 10 20 30.
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    out[i] = icon.rgba[i + 3];
    out[i + 1] = icon.rgba[i];
    out[i + 2] = icon.rgba[i + 1];
    out[i + 3] = icon.rgba[i + 2];
  }
  return out;
}

}  // namespace zr::framework::tray
