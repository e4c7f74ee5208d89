// The benchmark's screen activity on its own, for a benchmark that brings its own viewer (the
// real viewer page in scripts/bench-session): draws on `display` as commands on standard input
// ask, one answer line each.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "peers.hpp"
#include "workload.hpp"

namespace zr::bench {

int run_workload_peer(const std::string& display) {
  std::string why;
  auto workload = Workload::open(display, &why);
  if (!workload) {
    std::cerr << "workload: " << why << "\n";
    return 1;
  }
  std::uint16_t next = 1;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command, name;
    double seconds = 0;
    in >> command;
    if (command == "desktop") {
      workload->draw_desktop();
      std::cout << "ok" << std::endl;
    } else if (command == "phase" && in >> name >> seconds && seconds > 0 &&
               (name == "idle" || name == "typing" || name == "video")) {
      const Phase phase = name == "idle" ? Phase::idle : name == "typing" ? Phase::typing : Phase::video;
      const auto drawn = workload->run(phase, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), next);
      // The pictures' times on the wall clock, which a browser page shares.
      const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
      const std::int64_t now_ns = monotonic_ns();
      for (const DrawnPicture& picture : drawn) {
        std::printf("t %u %.3f\n", picture.number, wall_ms - static_cast<double>(now_ns - picture.drawn_ns) / 1e6);
      }
      next = static_cast<std::uint16_t>(next + drawn.size());
      std::printf("ok %zu\n", drawn.size());
      std::fflush(stdout);
    } else {
      std::cout << "error desktop | phase idle|typing|video SECONDS" << std::endl;
    }
  }
  return 0;
}

}  // namespace zr::bench
