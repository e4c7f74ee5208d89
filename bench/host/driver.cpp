/*
 * Measures what a remote session costs the host and the X server, and how well pictures get
 * through. The servers, the X screen and the host peer start once and serve every repetition. Each
 * repetition first runs the phases without a viewer for a baseline of X server time, then runs
 * them again with a fresh viewer peer connected. A reader thread gathers the viewer's reports
 * under a mutex, and after each phase a snapshot of them is matched by picture number with what
 * the workload drew. The repetitions are then reduced to medians and printed as JSON.
 */
#include "driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "scene.hpp"
#include "workload.hpp"
#include "xvfb_server.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/testserver/relay_server.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::bench {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

// Also the order in which phases are measured and printed.
constexpr Phase kPhases[] = {Phase::idle, Phase::typing, Phase::video};
// Pictures drawn at the very end of a phase still arrive after it.
constexpr auto kTail = std::chrono::milliseconds(500);

void progress(const std::string& text) { std::fprintf(stderr, "bench-host: %s\n", text.c_str()); }

class TempDir {
 public:
  explicit TempDir(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("zr-bench-" + name + "-XXXXXX")).string();
    // mkdtemp fills in the X's within the string itself. On failure the path stays empty and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Everything the viewer peer reported, collected by a reader thread.
class ViewerLog {
 public:
  // The thread starts here and uses the mutex and the collected data at once, so reader_ has to
  // stay the last member, built after them.
  explicit ViewerLog(ChildProcess& viewer) : viewer_(viewer), reader_([this] { read(); }) {}
  // The join returns only when read_line gives up, at the end of the output or after 60 s of
  // silence. Close the viewer's input before this object goes, or the destructor waits that long.
  ~ViewerLog() { reader_.join(); }  // the output ends when the viewer exits

  struct Frame {
    std::int64_t at_ns;
    std::size_t bytes;
  };
  struct Seen {
    std::vector<Frame> frames;
    std::map<std::uint16_t, std::int64_t> pictures;  // time stamp → first seen
    std::map<std::uint16_t, bool> checks;            // picture → torn in some region
    bool ready = false;
  };
  Seen copy() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void read() {
    // The wait for a line happens outside the lock, which is held only while one line is stored,
    // so copy() is never blocked by a quiet viewer.
    while (auto line = viewer_.read_line(60'000)) {
      std::lock_guard lock(mutex_);
      unsigned long long a = 0, b = 0;
      if (std::sscanf(line->c_str(), "frame %llu %llu", &a, &b) == 2) {
        seen_.frames.push_back({std::int64_t(a), std::size_t(b)});
      } else if (std::sscanf(line->c_str(), "picture %llu %llu", &a, &b) == 2) {
        // emplace leaves an existing entry alone, so a picture reported again keeps its first
        // time.
        seen_.pictures.emplace(std::uint16_t(a), std::int64_t(b));
      } else if (std::sscanf(line->c_str(), "check %llu %llu", &a, &b) == 2) {
        // Torn once means torn for good: after reports of 0, 1 and 0 for one picture the entry is
        // true. A new entry starts as false.
        seen_.checks[std::uint16_t(a)] = seen_.checks[std::uint16_t(a)] || b != 0;
      } else if (*line == "ready") {
        seen_.ready = true;
      }
    }
  }

  ChildProcess& viewer_;
  mutable std::mutex mutex_;
  Seen seen_;
  std::thread reader_;
};

// The figures of one measured phase; a figure that does not apply (pictures while idle) is
// left empty and written as null.
struct Figures {
  std::map<std::string, std::optional<double>> values;
};

// The keys of every result and their order in the JSON. Figures are preset from this list and
// printed from it, so a new figure has to be added here or it won't be printed.
const char* const kMembers[] = {"host_cpu_s_per_10s",      "xserver_cpu_s_per_10s", "pictures_delivered",
                                "host_cpu_ms_per_picture", "kib_per_picture",       "latency_p50_ms",
                                "latency_p95_ms",          "torn_pictures"};

// Interpolates between the two nearest ranks. For 10, 20, 30, 40 and p 0.95 the rank is 2.85, so
// the result is 30 + 10 * 0.85 = 38.5. The list must not be empty, since size() - 1 would wrap;
// callers check first.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const double rank = p * double(values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(rank));
  const auto high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (rank - double(low));
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// One measured window: the processor time the host and the X server spent in it.
struct Window {
  std::int64_t start_ns, end_ns;
  double host_cpu_s, xserver_cpu_s;
  std::vector<DrawnPicture> drawn;
};

class Bench {
 public:
  explicit Bench(const RunOptions& options) : options_(options) {}

  int run() {
    if (!start_environment()) return 1;
    std::map<Phase, std::vector<Figures>> results;
    for (int rep = 1; rep <= options_.reps; ++rep) {
      progress("repetition " + std::to_string(rep) + " of " + std::to_string(options_.reps));
      std::map<Phase, double> alone;
      workload_->draw_desktop();
      for (Phase phase : kPhases) {
        progress(std::string("  workload alone: ") + phase_name(phase));
        // The host peer is already online here but has no viewer, so this baseline includes its
        // idle load on the X server. Subtracting it later leaves what the session adds.
        alone[phase] = measure(phase, nullptr).xserver_cpu_s;
      }
      auto figures = with_session(alone);
      if (!figures) return 1;
      for (auto& [phase, f] : *figures) results[phase].push_back(std::move(f));
    }
    print(results);
    return 0;
  }

 private:
  // The order follows what each part needs: the signal server is given the relay's port, and the
  // workload and the host peer need the X display. The host peer also needs the signal server's
  // URL, so it comes last.
  bool start_environment() {
    std::string why;
    xvfb_ = capture::testing::XvfbServer::start(kScreenW, kScreenH, &why);
    if (!xvfb_) return fail("Xvfb: " + why);
    auto relay = testserver::RelayServer::start();
    if (!relay) return fail("relay: " + relay.error().describe());
    relay_ = std::move(relay).value();
    testserver::SignalServerOptions signal_options;
    signal_options.relay_addr = "127.0.0.1:" + std::to_string(relay_->port());
    auto signal = testserver::SignalServer::start(signal_options);
    if (!signal) return fail("signal server: " + signal.error().describe());
    signal_ = std::move(signal).value();
    workload_ = Workload::open(xvfb_->display_name(), &why);
    if (!workload_) return fail("workload: " + why);

    password_ = bridge::random_hex_token(12);
    auto host = ChildProcess::spawn({options_.self, "host", "--display", xvfb_->display_name(), "--signal",
                                     signal_->url(), "--dir", host_dir_.path()});
    if (!host) return fail("cannot start the host peer");
    host_ = std::make_unique<ChildProcess>(std::move(*host));
    // Sent through the pipe, because command-line arguments show up in process listings.
    if (!host_->write_line(password_)) return fail("cannot start the host peer");
    const auto online = host_->read_line(30'000);
    if (!online || online->rfind("online ", 0) != 0) return fail("the host peer did not come online");
    // Drops the seven characters of "online ", so "online 12345" leaves "12345".
    host_id_ = online->substr(7);
    return true;
  }

  bool fail(const std::string& what) {
    progress("failed: " + what);
    return false;
  }

  // One phase: lead-in, then the measured window.
  Window measure(Phase phase, const ChildProcess* host) {
    (void)workload_->run(phase, options_.lead_in, next_number(options_.lead_in));
    Window window{};
    const std::int64_t host_before = host ? host->cpu_ns() : 0;
    const std::int64_t x_before = process_cpu_ns(xvfb_->pid());
    window.start_ns = monotonic_ns();
    // Processor times are read just before and just after the timed window, so they cover all of
    // it. The lead-in ran before those readings and stays out of both.
    window.drawn = workload_->run(phase, options_.phase, next_number(options_.phase));
    window.end_ns = monotonic_ns();
    window.host_cpu_s = host ? double(host->cpu_ns() - host_before) / 1e9 : 0;
    window.xserver_cpu_s = double(process_cpu_ns(xvfb_->pid()) - x_before) / 1e9;
    return window;
  }

  // Numbers for the pictures of a run of this length, never reused within the benchmark.
  std::uint16_t next_number(std::chrono::milliseconds length) {
    const std::uint16_t first = number_;
    // Sets aside 30 numbers a second plus 2. Starting from 1, a lead-in of 1000 ms takes 32
    // numbers, so the measured run begins at 33, and its 10,000 ms take 302, which puts the next
    // run at 335.
    number_ = static_cast<std::uint16_t>(number_ + length.count() * 30 / 1000 + 2);
    return first;
  }

  std::optional<std::map<Phase, Figures>> with_session(const std::map<Phase, double>& alone) {
    TempDir viewer_dir("viewer");
    auto viewer = ChildProcess::spawn(
        {options_.self, "viewer", "--signal", signal_->url(), "--host", host_id_, "--dir", viewer_dir.path()});
    if (!viewer || !viewer->write_line(password_)) {
      fail("cannot start the viewer peer");
      return std::nullopt;
    }
    std::optional<std::map<Phase, Figures>> out;
    {
      // The log lives in an inner scope so that its thread is joined while the viewer object still
      // exists.
      ViewerLog log(*viewer);
      // The session is up once the first picture (the whole desktop) arrived.
      const auto deadline = Clock::now() + std::chrono::seconds(30);
      while (Clock::now() < deadline && (log.copy().frames.empty())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // A failed session falls through to the shutdown below instead of returning here, since
      // leaving the scope with the viewer's input open would hold up the join. The result stays
      // empty, which ends the whole run with an error.
      if (log.copy().frames.empty()) {
        fail("the viewer got no picture");
      } else {
        out.emplace();
        for (Phase phase : kPhases) {
          progress(std::string("  with a session: ") + phase_name(phase));
          const Window window = measure(phase, host_.get());
          // Gives reports of the last pictures time to arrive before the log is copied; otherwise
          // they would count as not delivered.
          std::this_thread::sleep_for(kTail);
          (*out)[phase] = figures(phase, window, alone.at(phase), log.copy());
        }
      }
      viewer->close_input();
      const auto status = viewer->wait(10'000);
      if (!status || *status != 0) progress("the viewer peer did not end cleanly");
    }
    return out;
  }

  Figures figures(Phase phase, const Window& window, double xserver_alone_s, const ViewerLog::Seen& seen) const {
    const double seconds = double(window.end_ns - window.start_ns) / 1e9;
    // Scales to a common length: 1.5 s of processor time in a window of 12.5 s becomes 1.2.
    const double per_10s = 10.0 / seconds;
    Figures f;
    for (const char* member : kMembers) f.values[member] = std::nullopt;
    f.values["host_cpu_s_per_10s"] = window.host_cpu_s * per_10s;
    // The baseline comes from the same phase and repetition and is taken off unscaled, so both
    // runs must last equally long. With 3.0 s in the session and 2.2 s alone over 10 s, the figure
    // is 0.8. Noise can push it below zero.
    f.values["xserver_cpu_s_per_10s"] = (window.xserver_cpu_s - xserver_alone_s) * per_10s;
    if (phase == Phase::idle || window.drawn.empty()) return f;

    std::vector<double> latencies;
    double torn = 0;
    for (const DrawnPicture& picture : window.drawn) {
      if (auto it = seen.pictures.find(picture.number); it != seen.pictures.end()) {
        // The two times come from different processes, so they have to be read from the same
        // system-wide clock. A picture the viewer never reported adds no latency and so lowers the
        // delivered share.
        latencies.push_back(double(it->second - picture.drawn_ns) / 1e6);
      }
      if (auto it = seen.checks.find(picture.number); it != seen.checks.end() && it->second) ++torn;
    }
    std::size_t bytes = 0;
    for (const auto& frame : seen.frames) {
      // Accepts frames up to 500,000,000 ns after the window, matching the wait before the log was
      // copied. Lead-in frames that arrived earlier are left out.
      if (frame.at_ns >= window.start_ns && frame.at_ns <= window.end_ns + kTail.count() * 1'000'000) {
        bytes += frame.bytes;
      }
    }
    const double delivered = double(latencies.size());
    // A share, not a count: 285 of 300 drawn pictures give 0.95.
    f.values["pictures_delivered"] = delivered / double(window.drawn.size());
    f.values["torn_pictures"] = torn;
    // With nothing delivered, the figures per picture stay null; this avoids a division by zero
    // and a percentile of an empty list.
    if (delivered > 0) {
      f.values["host_cpu_ms_per_picture"] = window.host_cpu_s * 1000.0 / delivered;
      f.values["kib_per_picture"] = double(bytes) / 1024.0 / delivered;
      f.values["latency_p50_ms"] = percentile(latencies, 0.5);
      f.values["latency_p95_ms"] = percentile(latencies, 0.95);
    }
    return f;
  }

  void print(const std::map<Phase, std::vector<Figures>>& results) const {
    auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    ordered_json out = ordered_json::object();
    for (Phase phase : kPhases) {
      ordered_json members = ordered_json::object();
      // at() throws for a phase without results, so at least one repetition must have run.
      const auto& reps = results.at(phase);
      for (const char* member : kMembers) {
        std::vector<double> values;
        for (const Figures& f : reps) {
          // Repetitions without this figure are left out of the median instead of counting as
          // zero.
          if (auto v = f.values.at(member)) values.push_back(*v);
        }
        members[member] = values.empty() ? ordered_json(nullptr) : ordered_json(round3(median(values)));
        // The minimum appears only with several repetitions, so the set of JSON keys depends on
        // their number.
        if (reps.size() > 1) {
          members[std::string(member) + "_min"] =
              values.empty() ? ordered_json(nullptr) : ordered_json(round3(*std::min_element(values.begin(), values.end())));
        }
      }
      out[phase_name(phase)] = std::move(members);
    }
    std::printf("%s\n", out.dump(2).c_str());
  }

  RunOptions options_;
  // Members are destroyed in reverse order, and the teardown relies on it: the host peer ends
  // first, then its directory is removed, then the workload and both servers go, and the X server
  // they drew on goes last.
  std::optional<capture::testing::XvfbServer> xvfb_;
  std::unique_ptr<testserver::RelayServer> relay_;
  std::unique_ptr<testserver::SignalServer> signal_;
  std::unique_ptr<Workload> workload_;
  TempDir host_dir_{"host"};
  std::unique_ptr<ChildProcess> host_;
  std::string host_id_;
  std::string password_;
  std::uint16_t number_ = 1;
};

}  // namespace

int run_benchmark(const RunOptions& options) {
  // The peers log warnings only: their lines would otherwise crowd the progress.
  ::setenv("SPDLOG_LEVEL", "warn", 0);
  // The log level has to be in the environment by now, because the peers inherit it when they are
  // spawned. The final 0 passed to setenv keeps a level the user has already set.
  return Bench(options).run();
}

}  // namespace zr::bench
