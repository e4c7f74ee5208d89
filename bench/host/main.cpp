// zr-bench-host: the whole-host benchmark (see driver.hpp), and the peers it starts.
//   zr-bench-host [--reps N] [--seconds S]
//   zr-bench-host host --display :N --signal URL --dir PATH
//   zr-bench-host viewer --signal URL --host ID --dir PATH
//   zr-bench-host workload --display :N
//   zr-bench-host glass --display :N
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "driver.hpp"
#include "peers.hpp"

namespace {

// "--name value" pairs after the first `skip` arguments; nothing when one is odd or unknown.
std::optional<std::map<std::string, std::string>> flags(int argc, char** argv, int skip,
                                                        std::initializer_list<const char*> known) {
  std::map<std::string, std::string> out;
  for (int i = skip; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc || std::find(known.begin(), known.end(), name) == known.end()) return std::nullopt;
    out[name] = argv[i + 1];
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: zr-bench-host [--reps N] [--seconds S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "host") {
    auto f = flags(argc, argv, 2, {"--display", "--signal", "--dir"});
    if (!f || f->size() != 3) return usage();
    return zr::bench::run_host_peer(f->at("--display"), f->at("--signal"), f->at("--dir"));
  }
  if (role == "viewer") {
    auto f = flags(argc, argv, 2, {"--signal", "--host", "--dir"});
    if (!f || f->size() != 3) return usage();
    return zr::bench::run_viewer_peer(f->at("--signal"), f->at("--host"), f->at("--dir"));
  }
  if (role == "workload" || role == "glass") {
    auto f = flags(argc, argv, 2, {"--display"});
    if (!f || f->size() != 1) return usage();
    return role == "workload" ? zr::bench::run_workload_peer(f->at("--display")) : zr::bench::run_glass_peer(f->at("--display"));
  }
  auto f = flags(argc, argv, 1, {"--reps", "--seconds"});
  if (!f) return usage();
  zr::bench::RunOptions options;
  try {
    if (f->count("--reps")) options.reps = std::stoi(f->at("--reps"));
    if (f->count("--seconds")) options.phase = std::chrono::milliseconds(std::stoi(f->at("--seconds")) * 1000);
  } catch (const std::exception&) {
    return usage();
  }
  if (options.reps < 1 || options.phase.count() < 1000) return usage();
  char self[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  options.self.assign(self, static_cast<std::size_t>(length));
  return zr::bench::run_benchmark(options);
}
