#pragma once
// The benchmark's screen activity, drawn on its Xvfb with shared-memory images like a client
// would: a static desktop, then one of three phases at 30 pictures a second. Each picture is
// numbered, its number painted into every part of it and, after it, into the time-stamp block.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr::bench {

enum class Phase { idle, typing, video };
const char* phase_name(Phase phase);

// When a picture was on the screen (drawn and synced), on the monotonic clock.
struct DrawnPicture {
  std::uint16_t number;
  std::int64_t drawn_ns;
};

class Workload {
 public:
  // Nothing (with the reason) when the display cannot be opened or lacks MIT-SHM.
  static std::unique_ptr<Workload> open(const std::string& display_name, std::string* why);
  ~Workload();

  // Covers the screen with the static desktop.
  void draw_desktop();
  // Runs `phase` for `duration` at `rate` pictures a second, numbering from `first_number`;
  // idle draws nothing and only waits.
  std::vector<DrawnPicture> run(Phase phase, std::chrono::milliseconds duration, std::uint16_t first_number,
                                double rate = 30.0);

  struct Impl;

 private:
  explicit Workload(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

std::int64_t monotonic_ns();

}  // namespace zr::bench
