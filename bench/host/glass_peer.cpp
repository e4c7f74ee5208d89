// The far end of glass to glass, for a benchmark whose viewer is a real window (the webkit mode
// of scripts/bench-session): watches the viewer's X screen through the host's own capturer
// (XDamage wakes it, XShm copies what changed) and reads the time stamp where the window shows
// it, scaled as the window scales the host's picture. Commands on standard input, one answer
// line each.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "peers.hpp"
#include "scene.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::bench {
namespace {

using Clock = std::chrono::steady_clock;

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

PixelView view_of(const capture::CapturedFrame& frame) {
  return PixelView{frame.data.data(), std::size_t{frame.width} * 4, 4, int(frame.width), int(frame.height)};
}

}  // namespace

int run_glass_peer(const std::string& display) {
  const auto monitors = capture::x11::list_monitors(display);
  if (monitors.empty()) {
    std::cerr << "glass: no monitor on " << display << "\n";
    return 1;
  }
  auto opened = capture::x11::open_capturer(display, monitors.front().id);
  if (!opened) {
    std::cerr << "glass: " << opened.error().message() << "\n";
    return 1;
  }
  capture::Capturer& screen = *opened.value();
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    double x = 0, y = 0, cell = 0, seconds = 0;
    in >> command;
    Area within{};
    if (command == "find" && in >> cell >> within.x >> within.y >> within.w >> within.h && cell >= 4) {
      // The screen as it is now, searched for a mark of that cell size.
      screen.refresh_whole();
      auto grabbed = screen.grab(0);
      if (!grabbed) {
        std::cout << "error " << grabbed.error().message() << std::endl;
        continue;
      }
      const auto found = find_mark(view_of(screen.frame()), cell, within);
      if (found) {
        std::cout << "ok " << found->first << " " << found->second << std::endl;
      } else {
        std::cout << "error no mark on the screen" << std::endl;
      }
    } else if (command == "watch" && in >> x >> y >> cell >> seconds && cell >= 4 && seconds > 0) {
      // Every time stamp the first moment it shows, until the time is up; printed afterwards,
      // so the printing delays no reading.
      std::vector<std::pair<std::uint16_t, double>> seen;
      std::optional<std::uint16_t> last;
      const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
      bool failed = false;
      for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        auto grabbed = screen.grab(static_cast<std::uint32_t>(left + 1));
        if (!grabbed) {
          std::cout << "error " << grabbed.error().message() << std::endl;
          failed = true;
          break;
        }
        if (!grabbed.value()) continue;
        const auto stamp = read_mark(view_of(*grabbed.value()), x, y, cell);
        if (stamp && stamp != last) {
          last = stamp;
          seen.emplace_back(*stamp, wall_ms());
        }
      }
      if (failed) continue;
      for (const auto& [number, at] : seen) std::printf("t %u %.3f\n", number, at);
      std::printf("ok %zu\n", seen.size());
      std::fflush(stdout);
    } else {
      std::cout << "error find CELL X Y W H | watch X Y CELL SECONDS" << std::endl;
    }
  }
  return 0;
}

}  // namespace zr::bench
