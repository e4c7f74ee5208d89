#pragma once
// The whole-host benchmark run: its own Xvfb, the loopback signal server and relay, the host
// and viewer peers, the three phases with and without a session, and the JSON of figures.
#include <chrono>
#include <string>

namespace zr::bench {

struct RunOptions {
  int reps = 1;                                  // each phase this many times: medians and minima
  std::chrono::milliseconds phase{10'000};       // how long each phase is measured
  std::chrono::milliseconds lead_in{1'000};      // drawn before each measure, not counted
  std::string self;                              // this program, started again for the peers
};

// Prints the JSON object on standard output (progress on standard error); the exit status.
int run_benchmark(const RunOptions& options);

}  // namespace zr::bench
