#include <algorithm>

#include "zr/session/host/capture_thread.hpp"

namespace zr::session {
namespace {
constexpr std::uint32_t kRoomyRoundsToRise = 15;
constexpr int kRise = 3;
constexpr int kFall = 8;
constexpr int kFloor = 35;
}  // namespace

std::uint8_t AdaptiveQuality::roomy(std::uint8_t max_quality) {
  ++roomy_rounds_;
  // ">=": once the counter has passed 15 at the ceiling, a later raise of the ceiling is
  // followed at the next roomy round instead of never.
  if (roomy_rounds_ >= kRoomyRoundsToRise && current_ < max_quality) {
    current_ = static_cast<std::uint8_t>(std::min<int>(max_quality, current_ + kRise));
    roomy_rounds_ = 0;
  }
  current_ = std::min(max_quality, current_);
  return current_;
}

void AdaptiveQuality::congested() {
  roomy_rounds_ = 0;
  int next = std::max(0, static_cast<int>(current_) - kFall);
  if (next <= kFloor) next = kFloor;
  current_ = static_cast<std::uint8_t>(next);
}

}  // namespace zr::session
