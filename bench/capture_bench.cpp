// Capture paths against their baselines in the same run: tile change detection vs one memcmp of
// the same frames, region encoding vs one tjCompress2 of the same pixels, and a damage-driven
// XShm grab vs a bare XShmGetImage under a private Xvfb.
#include <benchmark/benchmark.h>

#include "zr/capture/change_detection.hpp"
#include "zr/capture/jpeg_encoder.hpp"
#include "zr/capture/x11_backend.hpp"
#include "xvfb_server.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <optional>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using namespace zr::capture;

// Both halves of a pair use this one size, so their times compare directly: 1920 x 1080 at 4 bytes
// a pixel is 8,294,400 bytes a picture.
constexpr std::uint32_t kW = 1920;
constexpr std::uint32_t kH = 1080;

// A desktop-like picture: gradients, a checker of windows, some text-like noise.
zr::Bytes desktop_pixels() {
  zr::Bytes data(std::size_t{kW} * kH * 4);
  // A fixed seed gives the same bytes on every call, so benchmarks that build their own copy still
  // work on the same picture.
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = data.data() + (std::size_t{y} * kW + x) * 4;
      // Steps once per pixel, text or not, and wraps modulo 2^32, so the noise depends only on the
      // pixel's position.
      seed = seed * 1664525 + 1013904223;
      // Cells are 8 pixels wide and 16 high, and one in seven along a row holds text: x 0 to 7 at
      // y 0 does, x 8 to 15 does not. Within such a cell the top four bits must be 9 to 15, so
      // about 7 pixels in 16 turn dark.
      const bool text = ((x / 8 + y / 16) % 7 == 0) && (seed >> 28) > 8;
      p[0] = text ? 20 : static_cast<std::uint8_t>(x * 255 / kW);
      p[1] = text ? 20 : static_cast<std::uint8_t>(y * 255 / kH);
      p[2] = ((x / 300 + y / 200) % 2) ? 230 : 90;
      p[3] = 0xFF;
    }
  }
  return data;
}

void BM_DirtyRects_Unchanged(benchmark::State& state) {
  const zr::Bytes pixels = desktop_pixels();
  const CapturedFrame frame{pixels, kW, kH};
  ReferenceFrame reference = ReferenceFrame::for_size(kW, kH);
  (void)dirty_rects(reference, frame);
  // Committed before timing starts, so each timed call compares the picture with itself and finds
  // no change.
  reference.commit(frame);
  for (auto _ : state) {
    auto rects = dirty_rects(reference, frame);
    benchmark::DoNotOptimize(rects);
  }
  // Counts one picture per pass, not the two compared, as BM_Memcmp does; the two throughputs can
  // be set side by side.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}
BENCHMARK(BM_DirtyRects_Unchanged)->Name("BM_DirtyRects_Unchanged/1920x1080");

void BM_Memcmp(benchmark::State& state) {
  const zr::Bytes a = desktop_pixels();
  // An equal copy in its own memory: memcmp finds no early difference and has to go through the
  // whole picture.
  const zr::Bytes b = a;
  for (auto _ : state) {
    int result = std::memcmp(a.data(), b.data(), a.size());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(a.size()));
}
BENCHMARK(BM_Memcmp)->Name("BM_Memcmp/1920x1080");

void BM_EncodeRect(benchmark::State& state) {
  const zr::Bytes pixels = desktop_pixels();
  const CapturedFrame frame{pixels, kW, kH};
  std::size_t size = 0;
  for (auto _ : state) {
    zr::Bytes jpeg = encode_rect_jpeg(frame, {0, 0, kW, kH}, 70);
    size = jpeg.size();
    benchmark::DoNotOptimize(jpeg);
  }
  // The size from the last pass. Compare it with the counter of BM_TjCompress: times are only a
  // fair match if the two outputs are of similar size.
  state.counters["jpeg_bytes"] = double(size);
}
BENCHMARK(BM_EncodeRect)->Name("BM_EncodeRect/1920x1080/q70")->Unit(benchmark::kMillisecond);

void BM_TjCompress(benchmark::State& state) {
  const zr::Bytes pixels = desktop_pixels();
  tjhandle handle = tjInitCompress();
  // The worst case for this size and subsampling, so the single buffer is large enough for every
  // pass and TJFLAG_NOREALLOC can keep it in place.
  unsigned long capacity = tjBufSize(kW, kH, TJSAMP_420);
  unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
  unsigned long size = 0;
  for (auto _ : state) {
    // tjCompress2 overwrites this with the length of the JPEG, so it goes back to the buffer's
    // capacity before each pass.
    size = capacity;
    tjCompress2(handle, pixels.data(), kW, kW * 4, kH, TJPF_BGRX, &buffer, &size, TJSAMP_420, 70, TJFLAG_NOREALLOC);
    benchmark::DoNotOptimize(buffer);
  }
  state.counters["jpeg_bytes"] = double(size);
  tjFree(buffer);
  tjDestroy(handle);
}
BENCHMARK(BM_TjCompress)->Name("BM_TjCompress/1920x1080/q70")->Unit(benchmark::kMillisecond);

// One private Xvfb for the grab pair, started on first use and kept for the whole run.
const zr::capture::testing::XvfbServer* bench_server() {
  // The static is set once, and a failed start is kept as well: later callers get null at once
  // instead of trying again.
  static const std::optional<zr::capture::testing::XvfbServer> server =
      zr::capture::testing::XvfbServer::start(kW, kH);
  return server ? &*server : nullptr;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Draws a change over the whole monitor (alternating colours) and waits until it is drawn.
class Painter {
 public:
  // The display is borrowed and must stay open longer than the painter, whose destructor still
  // needs it to free the GC.
  explicit Painter(Display* display) : display_(display), gc_(XCreateGC(display, DefaultRootWindow(display), 0, nullptr)) {}
  ~Painter() { XFreeGC(display_, gc_); }
  void paint() {
    // Odd paints use the first colour and even ones the second, so each paint changes every pixel
    // left by the one before.
    XSetForeground(display_, gc_, (++count_ % 2) ? 0x336699 : 0x996633);
    XFillRectangle(display_, DefaultRootWindow(display_), gc_, 0, 0, kW, kH);
    // Xlib only queues the fill; without the round trip a grab could run before the server has
    // drawn it.
    XSync(display_, False);
  }

 private:
  Display* display_;
  GC gc_;
  unsigned count_ = 0;
};

// The timed pass includes the paint, as in BM_XShmGetImage, so the gap between the two is the cost
// of the grab path and not of drawing.
void BM_Grab(benchmark::State& state) {
  const auto* server = bench_server();
  if (!server) return state.SkipWithError("no Xvfb");
  auto opened = x11::open_capturer(server->display_name(), 0);
  if (!opened) return state.SkipWithError(opened.error().message().c_str());
  std::unique_ptr<Display, DisplayCloser> draw(XOpenDisplay(server->display_name().c_str()));
  Painter painter(draw.get());
  Capturer& capturer = **opened;
  (void)capturer.grab(0);
  for (auto _ : state) {
    painter.paint();
    auto grabbed = capturer.grab(1000);
    // A pass without a picture stops the benchmark, so it can't count as a very fast grab.
    if (!grabbed || !grabbed->has_value()) return state.SkipWithError("grab got no picture");
    benchmark::DoNotOptimize(grabbed);
  }
}
BENCHMARK(BM_Grab)->Name("BM_Grab/1920x1080")->Unit(benchmark::kMillisecond);

void BM_XShmGetImage(benchmark::State& state) {
  const auto* server = bench_server();
  if (!server) return state.SkipWithError("no Xvfb");
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(server->display_name().c_str()));
  Display* d = display.get();
  XShmSegmentInfo info{};
  // Created without pixel memory, because the segment below is sized from the bytes_per_line that
  // Xlib chooses.
  XImage* image = XShmCreateImage(d, DefaultVisual(d, 0), DefaultDepth(d, 0), ZPixmap, nullptr, &info, kW, kH);
  info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * kH, IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  // Marked for removal while attached: Linux keeps the segment until the last detach and still
  // lets the X server attach it by id, so none is left behind if the run dies.
  shmctl(info.shmid, IPC_RMID, nullptr);
  info.readOnly = False;
  XShmAttach(d, &info);
  std::unique_ptr<Display, DisplayCloser> draw(XOpenDisplay(server->display_name().c_str()));
  {
    // The inner scope frees the painter's GC while its connection is still open.
    Painter painter(draw.get());
    for (auto _ : state) {
      painter.paint();
      XShmGetImage(d, DefaultRootWindow(d), image, 0, 0, AllPlanes);
      benchmark::DoNotOptimize(image->data);
    }
  }
  XShmDetach(d, &info);
  // For an XShm image this frees only the structure, not the pixels; the segment is detached
  // separately afterwards.
  XDestroyImage(image);
  shmdt(info.shmaddr);
}
BENCHMARK(BM_XShmGetImage)->Name("BM_XShmGetImage/1920x1080")->Unit(benchmark::kMillisecond);

}  // namespace
