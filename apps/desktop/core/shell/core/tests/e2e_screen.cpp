#include "e2e_screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zr::session::e2e {

namespace {
Display* dpy(void* p) { return static_cast<Display*>(p); }
}  // namespace

Screen::Screen(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {}
Screen::~Screen() {
  if (display_) XCloseDisplay(dpy(display_));
}

void Screen::fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb) {
  Window root = DefaultRootWindow(dpy(display_));
  GC gc = XCreateGC(dpy(display_), root, 0, nullptr);
  XSetForeground(dpy(display_), gc, rgb);
  XFillRectangle(dpy(display_), root, gc, x, y, w, h);
  XFreeGC(dpy(display_), gc);
  XSync(dpy(display_), False);
}

std::vector<std::uint8_t> Screen::grab(unsigned& width, unsigned& height) {
  Window root = DefaultRootWindow(dpy(display_));
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy(display_), root, &attributes);
  width = static_cast<unsigned>(attributes.width);
  height = static_cast<unsigned>(attributes.height);
  XImage* image = XGetImage(dpy(display_), root, 0, 0, width, height, AllPlanes, ZPixmap);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = pixel & 0xFF;
      p[1] = (pixel >> 8) & 0xFF;
      p[2] = (pixel >> 16) & 0xFF;
      p[3] = 0;
    }
  }
  XDestroyImage(image);
  return out;
}

std::pair<int, int> Screen::pointer() {
  Window root = DefaultRootWindow(dpy(display_)), child = 0, back = 0;
  int x = -1, y = -1, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy(display_), root, &back, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

bool Screen::letter_down(char letter) {
  char keys[32];
  XQueryKeymap(dpy(display_), keys);
  const KeyCode code = XKeysymToKeycode(dpy(display_), XStringToKeysym(std::string(1, letter).c_str()));
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}


}  // namespace zr::session::e2e
