#include "workload.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <thread>

#include "scene.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zr::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t hash(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

// A shared-memory image the workload paints and puts on the screen.
class SharedImage {
 public:
  SharedImage(Display* display, int w, int h) : display_(display) {
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, nullptr,
                             &info_, w, h);
    if (!image_) return;
    info_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * h, IPC_CREAT | 0600);
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    shmctl(info_.shmid, IPC_RMID, nullptr);
    info_.readOnly = False;
    ok_ = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &info_);
  }
  ~SharedImage() {
    if (ok_) XShmDetach(display_, &info_);
    if (image_) XDestroyImage(image_);
    if (ok_) shmdt(info_.shmaddr);
  }
  bool ok() const { return ok_; }
  std::uint8_t* pixels() { return reinterpret_cast<std::uint8_t*>(image_->data); }
  std::size_t pitch() const { return static_cast<std::size_t>(image_->bytes_per_line); }
  void put(GC gc, int src_x, int src_y, int x, int y, int w, int h) {
    XShmPutImage(display_, DefaultRootWindow(display_), gc, image_, src_x, src_y, x, y, w, h, False);
  }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool ok_ = false;
};

void put_pixel(std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = 0;
}

}  // namespace

struct Workload::Impl {
  Display* display = nullptr;
  GC gc{};
  std::unique_ptr<SharedImage> desktop, line, video, stamp;
  std::vector<std::uint8_t> texture;  // the video's source, larger than the picture
  static constexpr int kTextureW = 2048, kTextureH = 1024;

  ~Impl() {
    desktop.reset();
    line.reset();
    video.reset();
    stamp.reset();
    if (display) {
      XFreeGC(display, gc);
      XCloseDisplay(display);
    }
  }

  void make_texture() {
    texture.resize(std::size_t{kTextureW} * kTextureH * 4);
    for (int y = 0; y < kTextureH; ++y) {
      for (int x = 0; x < kTextureW; ++x) {
        // Soft gradients, a few large shapes and fine grain: something like filmed video.
        const int shape = ((x / 170 + y / 130) % 3) * 40;
        const int grain = static_cast<int>(hash(std::uint32_t(y * kTextureW + x)) % 24);
        put_pixel(&texture[(std::size_t(y) * kTextureW + x) * 4], std::uint8_t((x / 9 + shape + grain) & 0xFF),
                  std::uint8_t((y / 5 + grain * 2) & 0xFF), std::uint8_t((x / 13 + y / 11 + shape) & 0xFF));
      }
    }
  }

  void paint_line(std::uint16_t number) {
    // Scrolls by one character each picture, so every tile of the line changes.
    std::uint8_t* pixels = line->pixels();
    const std::size_t pitch = line->pitch();
    for (int y = 0; y < kLine.h; ++y) {
      for (int x = 0; x < kLine.w; ++x) {
        const int column = x / 8 + number;
        const std::uint32_t glyph = hash(std::uint32_t(column) * 2654435761u) % 96;
        const int gx = x % 8, gy = y - 4;
        const bool ink = glyph != 0 && gx >= 1 && gx < 7 && gy >= 0 && gy < 14 &&
                         (hash(glyph * 131 + std::uint32_t(gy / 2) * 8 + std::uint32_t(gx)) % 3 == 0);
        const std::uint8_t level = ink ? 0x20 : 0xF4;
        put_pixel(pixels + std::size_t(y) * pitch + std::size_t(x) * 4, level, level, level);
      }
    }
    for (const Area& half : kLineHalves) {
      paint_mark(pixels, pitch, half.x - kLine.x + kMarkInsetX, kLineMarkInsetY, number);
    }
  }

  void paint_video(std::uint16_t number) {
    std::uint8_t* pixels = video->pixels();
    const std::size_t pitch = video->pitch();
    const int ox = (number * 7) % (kTextureW - kVideo.w), oy = (number * 3) % (kTextureH - kVideo.h);
    for (int y = 0; y < kVideo.h; ++y) {
      std::memcpy(pixels + std::size_t(y) * pitch, &texture[(std::size_t(y + oy) * kTextureW + ox) * 4],
                  std::size_t(kVideo.w) * 4);
    }
    for (int strip = 0; strip < kVideoStrips; ++strip) {
      paint_mark(pixels, pitch, kMarkInsetX, strip * kStripRows + kStripMarkInsetY, number);
    }
  }

  // Everything but the drawing itself, done before the picture is due.
  void paint(Phase phase, std::uint16_t number) {
    if (phase == Phase::typing) paint_line(number);
    if (phase == Phase::video) paint_video(number);
    paint_mark(stamp->pixels(), stamp->pitch(), 0, 0, number);
  }

  // The picture in several requests, as a client draws a large one, then the time stamp.
  void draw(Phase phase) {
    if (phase == Phase::typing) {
      for (const Area& half : kLineHalves) line->put(gc, half.x - kLine.x, 0, half.x, half.y, half.w, half.h);
    } else if (phase == Phase::video) {
      for (int strip = 0; strip < kVideoStrips; ++strip) {
        video->put(gc, 0, strip * kStripRows, kVideo.x, kVideo.y + strip * kStripRows, kVideo.w, kStripRows);
      }
    }
    stamp->put(gc, 0, 0, kStamp.x, kStamp.y, kStamp.w, kStamp.h);
    XSync(display, False);
  }
};

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::idle:
      return "idle";
    case Phase::typing:
      return "typing";
    case Phase::video:
      return "video";
  }
  return "?";
}

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::unique_ptr<Workload> Workload::open(const std::string& display_name, std::string* why) {
  XInitThreads();
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(display_name.c_str());
  if (!impl->display) {
    *why = "cannot open " + display_name;
    return nullptr;
  }
  if (!XShmQueryExtension(impl->display)) {
    *why = "no MIT-SHM on " + display_name;
    return nullptr;
  }
  impl->gc = XCreateGC(impl->display, DefaultRootWindow(impl->display), 0, nullptr);
  impl->desktop = std::make_unique<SharedImage>(impl->display, kScreenW, kScreenH);
  impl->line = std::make_unique<SharedImage>(impl->display, kLine.w, kLine.h);
  impl->video = std::make_unique<SharedImage>(impl->display, kVideo.w, kVideo.h);
  impl->stamp = std::make_unique<SharedImage>(impl->display, kStamp.w, kStamp.h);
  for (auto* image : {impl->desktop.get(), impl->line.get(), impl->video.get(), impl->stamp.get()}) {
    if (!image->ok()) {
      *why = "cannot attach a shared-memory image";
      return nullptr;
    }
  }
  impl->make_texture();
  return std::unique_ptr<Workload>(new Workload(std::move(impl)));
}

Workload::Workload(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workload::~Workload() = default;

void Workload::draw_desktop() {
  std::uint8_t* pixels = impl_->desktop->pixels();
  const std::size_t pitch = impl_->desktop->pitch();
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      // A blue-grey backdrop with a few light "windows".
      const bool window = (x > 200 && x < 1700 && y > 100 && y < 960) || (x > 60 && x < 500 && y > 700 && y < 1040);
      const std::uint8_t shade = static_cast<std::uint8_t>(60 + (x + y) / 40);
      put_pixel(pixels + std::size_t(y) * pitch + std::size_t(x) * 4, window ? 236 : shade, window ? 236 : shade + 20,
                window ? 232 : 140);
    }
  }
  impl_->desktop->put(impl_->gc, 0, 0, 0, 0, kScreenW, kScreenH);
  XSync(impl_->display, False);
}

std::vector<DrawnPicture> Workload::run(Phase phase, std::chrono::milliseconds duration, std::uint16_t first_number,
                                        double rate) {
  std::vector<DrawnPicture> drawn;
  const auto start = Clock::now();
  if (phase == Phase::idle) {
    std::this_thread::sleep_until(start + duration);
    return drawn;
  }
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  // Pictures follow a fixed schedule from the start, so a late one does not shift the rest.
  for (int k = 0;; ++k) {
    const auto due = start + period * k;
    if (due >= start + duration) break;
    const auto number = static_cast<std::uint16_t>(first_number + k);
    impl_->paint(phase, number);
    std::this_thread::sleep_until(due);
    impl_->draw(phase);
    drawn.push_back({number, monotonic_ns()});
  }
  return drawn;
}

}  // namespace zr::bench
