// The host's per-picture work without pacing: grab, tile change detection, JPEG at quality 70
// and sealing of the Frame messages, for a fixed block of 8 × 6 tiles (about a tenth of a
// 1080p screen) and for a full-screen change. Baselines: one tjCompress2 of the same pixels.
// The frames per second of one iteration each are the "fps" counter (run pinned to one core).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstring>

#include "zr/capture/capturer.hpp"
#include "zr/capture/change_detection.hpp"
#include "zr/capture/jpeg_encoder.hpp"
#include "zr/crypto/channel.hpp"
#include "zr/protocol/host_msg.hpp"

namespace {

using namespace zr::capture;
namespace host = zr::protocol::host;

constexpr std::uint32_t kW = 1920;
constexpr std::uint32_t kH = 1080;
constexpr std::uint8_t kQuality = 70;
// 8 × 6 tiles of 64 pixels, on tile boundaries.
constexpr DirtyRect kBlock{512, 320, 512, 384};

// A desktop-like picture: gradients, large window-like areas, text-like noise; `variant`
// shifts the pattern so two variants differ in every pixel.
void paint_desktop(zr::Bytes& data, const DirtyRect& area, std::uint32_t variant) {
  std::uint32_t seed = 12345 + variant * 7919;
  const auto x0 = std::uint32_t(area.x), y0 = std::uint32_t(area.y);
  for (std::uint32_t y = y0; y < y0 + area.h; ++y) {
    for (std::uint32_t x = x0; x < x0 + area.w; ++x) {
      std::uint8_t* p = data.data() + (std::size_t{y} * kW + x) * 4;
      seed = seed * 1664525 + 1013904223;
      const bool text = ((x / 8 + y / 16 + variant) % 7 == 0) && (seed >> 28) > 8;
      p[0] = text ? 20 : static_cast<std::uint8_t>(x * 255 / kW + variant * 40);
      p[1] = text ? 20 : static_cast<std::uint8_t>(y * 255 / kH + variant * 40);
      p[2] = ((x / 300 + y / 200 + variant) % 2) ? 230 : 90;
      p[3] = 0xFF;
    }
  }
}

// A capturer over an in-memory screen: grab copies the whole screen into the frame buffer,
// as the XShm grab does.
class MemoryCapturer : public Capturer {
 public:
  MemoryCapturer() : monitor_{0, "bench", 0, 0, kW, kH, true}, screen_(std::size_t{kW} * kH * 4), frame_(screen_.size()) {
    paint_desktop(screen_, {0, 0, kW, kH}, 0);
  }
  zr::Bytes& screen() { return screen_; }

  const MonitorInfo& monitor() const override { return monitor_; }
  bool has_frame() const override { return true; }
  CapturedFrame frame() const override { return {frame_, kW, kH}; }
  zr::Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t) override {
    std::memcpy(frame_.data(), screen_.data(), screen_.size());
    return std::optional<CapturedFrame>{frame()};
  }
  const RowBands& changed_area() const override { return all_rows_; }
  void refresh_whole() override {}
  zr::Result<ScreenChanges, CaptureError> wait(std::optional<Clock::time_point>) override { return ScreenChanges{}; }
  void wake() override {}
  bool reports_pointer_motion() const override { return false; }
  std::optional<CursorState> cursor_state() override { return std::nullopt; }

 private:
  MonitorInfo monitor_;
  RowBands all_rows_ = RowBands::all(kH);
  zr::Bytes screen_;
  zr::Bytes frame_;
};

// One picture of the pipeline; the bytes sealed.
std::size_t one_picture(MemoryCapturer& capturer, ReferenceFrame& reference, zr::crypto::ChannelKey& key) {
  auto grabbed = capturer.grab(0);
  const CapturedFrame frame = **grabbed;
  std::size_t sealed_bytes = 0;
  const auto rects = dirty_rects(reference, frame);
  const bool keyframe = rects.size() == 1 && rects[0].w == frame.width && rects[0].h == frame.height;
  for (const DirtyRect& rect : rects) {
    zr::protocol::HostMsg msg = host::Frame{0,    std::uint32_t(rect.x), std::uint32_t(rect.y), rect.w, rect.h,
                                            keyframe, encode_rect_jpeg(frame, rect, kQuality)};
    sealed_bytes += key.seal(zr::protocol::encode_compact(msg)).size();
  }
  reference.commit(frame);
  return sealed_bytes;
}

void run_pipeline(benchmark::State& state, const DirtyRect& area) {
  MemoryCapturer capturer;
  ReferenceFrame reference = ReferenceFrame::for_size(kW, kH);
  zr::crypto::ChannelKey key(zr::crypto::Key32{1, 2, 3});
  one_picture(capturer, reference, key);  // the first full picture is not part of the measure
  std::uint32_t variant = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    paint_desktop(capturer.screen(), area, 1 + (variant++ & 1));
    state.ResumeTiming();
    bytes += one_picture(capturer, reference, key);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sealed_bytes"] = double(bytes) / double(std::max<std::int64_t>(1, state.iterations()));
}

void BM_HostPipeline_Block(benchmark::State& state) { run_pipeline(state, kBlock); }
BENCHMARK(BM_HostPipeline_Block)->Name("BM_HostPipeline/1920x1080/10pct")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostPipeline_Full(benchmark::State& state) { run_pipeline(state, {0, 0, kW, kH}); }
BENCHMARK(BM_HostPipeline_Full)->Name("BM_HostPipeline/1920x1080/100pct")->Unit(benchmark::kMillisecond)->UseRealTime();

// One tjCompress2 of the same pixels (BGRX, 4:2:0, quality 70): the encoder's floor.
void run_tj(benchmark::State& state, const DirtyRect& area) {
  zr::Bytes screen(std::size_t{kW} * kH * 4);
  paint_desktop(screen, {0, 0, kW, kH}, 1);
  tjhandle handle = tjInitCompress();
  const unsigned char* origin = screen.data() + (std::size_t(area.y) * kW + area.x) * 4;
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, origin, int(area.w), int(kW * 4), int(area.h), TJPF_BGRX, &jpeg, &size, TJSAMP_420, kQuality, 0);
    benchmark::DoNotOptimize(size);
    tjFree(jpeg);
  }
  tjDestroy(handle);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TjCompress_Block(benchmark::State& state) { run_tj(state, kBlock); }
BENCHMARK(BM_TjCompress_Block)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TjCompress_Full(benchmark::State& state) { run_tj(state, {0, 0, kW, kH}); }
BENCHMARK(BM_TjCompress_Full)->Name("BM_TjCompress_Full/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
