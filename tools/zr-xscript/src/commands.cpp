#include "commands.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zr::xscript {

struct Session::Impl {
  Display* display = nullptr;
  Window root = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  bool watching = false;

  ~Impl() {
    if (gc) XFreeGC(display, gc);
    if (display) XCloseDisplay(display);
  }

  void fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb) {
    XSetForeground(display, gc, rgb);
    XFillRectangle(display, root, gc, x, y, w, h);
  }

  void grab(const std::string& path, std::ostream& out) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
      out << "error grab\n";
      return;
    }
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = pixel & 0xFF;
        p[1] = (pixel >> 8) & 0xFF;
        p[2] = (pixel >> 16) & 0xFF;
        p[3] = 0;
      }
    }
    XDestroyImage(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bgrx.data()), static_cast<std::streamsize>(bgrx.size()));
    out << "ok " << width << " " << height << "\n";
  }

  void pointer(std::ostream& out) {
    Window back = 0, child = 0;
    int x = -1, y = -1, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, root, &back, &child, &x, &y, &wx, &wy, &mask);
    out << "ok " << x << " " << y << " " << mask << "\n";
  }

  std::string key_name(unsigned keycode) {
    const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
    return name ? name : "keycode-" + std::to_string(keycode);
  }

  // The title of a top-level window: its UTF-8 name, else its plain one.
  std::string window_name(Window window) {
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, net_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && type == utf8 && format == 8) {
      name.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    if (name.empty()) {
      char* plain = nullptr;
      if (XFetchName(display, window, &plain) && plain) name = plain;
      if (plain) XFree(plain);
    }
    return name;
  }

  // The shown top-level windows with their titles: the root's children, as there is no window
  // manager on these screens.
  std::vector<std::pair<Window, std::string>> shown_windows() {
    std::vector<std::pair<Window, std::string>> shown;
    Window back = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &back, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect) {
          continue;
        }
        shown.emplace_back(children[i], window_name(children[i]));
      }
      if (children) XFree(children);
    }
    return shown;
  }

  // Places the shown top-level windows whose title holds `text` at 0, 0 with an inner size of
  // w × h, as a user's resize would.
  void place(unsigned w, unsigned h, const std::string& text, std::ostream& out) {
    int placed = 0;
    for (const auto& [window, name] : shown_windows()) {
      if (name.find(text) == std::string::npos) continue;
      XMoveResizeWindow(display, window, 0, 0, w, h);
      ++placed;
    }
    XSync(display, False);
    out << "ok " << placed << "\n";
  }

  // The titles of the shown top-level windows, each as hexadecimal UTF-8 (titles hold spaces).
  void titles(std::ostream& out) {
    out << "ok";
    for (const auto& [window, name] : shown_windows()) {
      out << ' ';
      for (unsigned char c : name) out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
    out << "\n";
  }

  void keys(std::ostream& out) {
    char map[32];
    XQueryKeymap(display, map);
    out << "ok";
    for (unsigned code = 8; code < 256; ++code) {
      if (map[code / 8] & (1 << (code % 8))) out << " " << key_name(code);
    }
    out << "\n";
  }
};

std::unique_ptr<Session> Session::open(const std::string& display_name) {
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(display_name.c_str());
  if (!impl->display) return nullptr;
  impl->root = DefaultRootWindow(impl->display);
  impl->gc = XCreateGC(impl->display, impl->root, 0, nullptr);
  XWindowAttributes attributes;
  XGetWindowAttributes(impl->display, impl->root, &attributes);
  impl->width = attributes.width;
  impl->height = attributes.height;
  return std::unique_ptr<Session>(new Session(std::move(impl)));
}

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Session::~Session() = default;

int Session::connection() const { return ConnectionNumber(impl_->display); }

bool Session::run(const std::string& line, std::ostream& out) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  Impl& s = *impl_;
  if (command.empty()) return true;
  if (command == "quit") return false;
  if (command == "fill") {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    std::string rgb;
    if (!(in >> x >> y >> w >> h >> rgb)) {
      out << "error fill X Y W H RRGGBB\n";
      return true;
    }
    s.fill(x, y, w, h, static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16)));
    XSync(s.display, False);
    out << "ok\n";
  } else if (command == "grab") {
    std::string path;
    if (!(in >> path)) {
      out << "error grab PATH\n";
      return true;
    }
    s.grab(path, out);
  } else if (command == "pointer") {
    s.pointer(out);
  } else if (command == "keys") {
    s.keys(out);
  } else if (command == "move") {
    int x = 0, y = 0;
    if (!(in >> x >> y)) {
      out << "error move X Y\n";
      return true;
    }
    XTestFakeMotionEvent(s.display, -1, x, y, CurrentTime);
    XSync(s.display, False);
    out << "ok\n";
  } else if (command == "button" || command == "key") {
    std::string what, direction;
    if (!(in >> what >> direction) || (direction != "down" && direction != "up")) {
      out << "error " << command << (command == "key" ? " KEYSYM" : " N") << " down|up\n";
      return true;
    }
    const Bool down = direction == "down";
    if (command == "button") {
      const unsigned button = static_cast<unsigned>(std::strtoul(what.c_str(), nullptr, 10));
      if (button < 1 || button > 255) {
        out << "error button " << what << "\n";
        return true;
      }
      XTestFakeButtonEvent(s.display, button, down, CurrentTime);
    } else {
      const KeySym sym = XStringToKeysym(what.c_str());
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(s.display, sym);
      if (code == 0) {
        out << "error key " << what << "\n";
        return true;
      }
      XTestFakeKeyEvent(s.display, code, down, CurrentTime);
    }
    XSync(s.display, False);
    out << "ok\n";
  } else if (command == "place") {
    unsigned w = 0, h = 0;
    std::string text;
    if (!(in >> w >> h) || w == 0 || h == 0 || !std::getline(in >> std::ws, text) || text.empty()) {
      out << "error place W H TITLE-TEXT\n";
      return true;
    }
    s.place(w, h, text, out);
  } else if (command == "titles") {
    s.titles(out);
  } else if (command == "watch") {
    XSelectInput(s.display, s.root, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask);
    XSync(s.display, False);
    s.watching = true;
    out << "ok\n";
  } else {
    out << "error unknown command " << command << "\n";
  }
  return true;
}

void Session::report_events(std::ostream& out) {
  Impl& s = *impl_;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (!s.watching) continue;
    switch (event.type) {
      case MotionNotify:
        out << "ev motion " << event.xmotion.x_root << " " << event.xmotion.y_root << "\n";
        break;
      case ButtonPress:
      case ButtonRelease:
        out << "ev " << (event.type == ButtonPress ? "press " : "release ") << event.xbutton.button << " "
            << event.xbutton.x_root << " " << event.xbutton.y_root << "\n";
        break;
      case KeyPress:
      case KeyRelease:
        out << "ev " << (event.type == KeyPress ? "key-press " : "key-release ") << s.key_name(event.xkey.keycode) << "\n";
        break;
      default:
        break;
    }
  }
}

}  // namespace zr::xscript
