#include "commands.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "pictures.hpp"
#include "stamp.hpp"

namespace zr::xscript {

namespace {

constexpr double kFramePeriodMs = 1000.0 / 30.0;

double wall_clock_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct Session::Impl {
  Display* display = nullptr;
  Window root = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  bool watching = false;
  std::uint32_t frame = 0;  // the last frame number painted, unique across phases
  std::unique_ptr<VideoSource> video;

  ~Impl() {
    if (gc) XFreeGC(display, gc);
    if (display) XCloseDisplay(display);
  }

  void put(const Buffer& buffer, int x, int y) {
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(buffer.pixels.data())),
                                 static_cast<unsigned>(buffer.width), static_cast<unsigned>(buffer.height), 32, 0);
    if (!image) return;
    XPutImage(display, root, gc, image, 0, 0, x, y, static_cast<unsigned>(buffer.width), static_cast<unsigned>(buffer.height));
    image->data = nullptr;  // the buffer owns the pixels
    XDestroyImage(image);
  }

  void fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb) {
    XSetForeground(display, gc, rgb);
    XFillRectangle(display, root, gc, x, y, w, h);
  }

  void stamp(int x, int y, std::uint32_t value) {
    Buffer code(kStampWidth, kStampCell);
    code.stamp(0, 0, value);
    put(code, x, y);
  }

  // The still picture the phases change parts of.
  void scene() {
    fill(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0x3A4150);
    fill(0, 0, static_cast<unsigned>(width), 32, 0xE8E8EC);
    fill(200, 120, 1520, 840, 0xFAFAF7);
    stamp(Layout::kCornerX, Layout::kCornerY, 0);
  }

  // 30 pictures a second for `seconds`: after each, its number in the corner code and the time
  // it was on the screen, as "t N MS".
  void phase(const std::string& name, double seconds, std::ostream& out) {
    const bool typing = name == "typing";
    const bool video_phase = name == "video";
    if (video_phase && !video) video = std::make_unique<VideoSource>();
    Buffer line(Layout::kLineW, Layout::kLineH);
    Buffer picture(video_phase ? Layout::kVideoW : 1, video_phase ? Layout::kVideoH : 1);
    const auto start = std::chrono::steady_clock::now();
    const int count = static_cast<int>(seconds * 30.0 + 0.5);
    int painted = 0;
    for (int k = 0; k < count; ++k) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(k * kFramePeriodMs * 1000)));
      if (!typing && !video_phase) continue;  // idle: nothing changes
      const std::uint32_t n = ++frame;
      if (typing) {
        draw_text_line(line, n);
        put(line, Layout::kLineX, Layout::kLineY);
      } else {
        video->draw(picture, n);
        put(picture, Layout::kVideoX, Layout::kVideoY);
      }
      stamp(Layout::kCornerX, Layout::kCornerY, n);
      XSync(display, False);
      char text[64];
      std::snprintf(text, sizeof text, "t %u %.3f\n", n, wall_clock_ms());
      out << text;
      ++painted;
    }
    out << "ok " << painted << "\n";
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
  } else if (command == "stamp") {
    int x = 0, y = 0;
    std::uint32_t value = 0;
    if (!(in >> x >> y >> value) || value > kStampMax) {
      out << "error stamp X Y VALUE\n";
      return true;
    }
    s.stamp(x, y, value);
    XSync(s.display, False);
    out << "ok\n";
  } else if (command == "scene") {
    s.scene();
    XSync(s.display, False);
    out << "ok\n";
  } else if (command == "phase") {
    std::string name;
    double seconds = 0;
    if (!(in >> name >> seconds) || seconds <= 0 || (name != "idle" && name != "typing" && name != "video")) {
      out << "error phase idle|typing|video SECONDS\n";
      return true;
    }
    s.phase(name, seconds, out);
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
