#pragma once
// Helpers for the capture tests: waiting on the channel with a bound, and reading the JPEG
// quality back from a frame's quantization tables.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "zr/capture/jpeg_encoder.hpp"
#include "zr/session/host/capture_channel.hpp"

namespace zr::session::test {

using namespace std::chrono_literals;

// Polls `done` until it holds or `bound` passes; its last answer.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Everything queued right now.
inline std::vector<protocol::HostMsg> drain(CaptureReceiver& receiver) {
  std::vector<protocol::HostMsg> out;
  for (;;) {
    auto got = receiver.try_receive();
    if (!got.msg) return out;
    out.push_back(std::move(*got.msg));
  }
}

// The bytes of every DQT segment: they depend only on the encoder's quality.
inline Bytes quantization_tables(const Bytes& jpeg) {
  Bytes out;
  std::size_t i = 2;  // after SOI
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = (std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
    if (marker == 0xDB) out.insert(out.end(), jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
    if (marker == 0xDA) break;  // start of scan: the tables come before it
    i += 2 + length;
  }
  return out;
}

inline Bytes tables_at_quality(std::uint8_t quality) {
  Bytes pixels(64 * 64 * 4, 0x80);
  capture::CapturedFrame frame{pixels, 64, 64};
  return quantization_tables(capture::encode_rect_jpeg(frame, {0, 0, 64, 64}, quality));
}

}  // namespace zr::session::test
