/*
 * Checks the icon's size against its pixel data, wraps the pixels in a GdkPixbuf and makes that
 * the default icon of GTK windows.
 */
#include "default_icon.hpp"

#include <gtk/gtk.h>

#include <limits>

#include "gobject_ref.hpp"

namespace zr::framework::gtk {

Status set_default_icon(const Icon& icon) {
  // Bounds the sides so that the casts to int and the row length stay in range: 4096 × 4 is 16384
  // bytes.
  constexpr std::uint32_t kMaxSide = 4096;
  if (icon.width == 0 || icon.height == 0 || icon.width > kMaxSide || icon.height > kMaxSide ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return fail("ícone padrão inválido", std::to_string(icon.width) + "×" + std::to_string(icon.height) + " com " +
                                             std::to_string(icon.rgba.size()) + " bytes");
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the caller's icon afterwards.
  GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  GRef<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width * 4)));
  if (!pixbuf) return fail("ícone padrão inválido");
  // GTK takes its own reference; ours ends on return.
  gtk_window_set_default_icon(pixbuf.get());
  return {};
}

}  // namespace zr::framework::gtk
