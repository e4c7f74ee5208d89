// A viewer that stops reading while the host's screen keeps changing: the host holds at most
// the capture channel's places plus what the sockets buffer, and the session still ends cleanly.
#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "x11_host_rig.hpp"

namespace zr::session::test {
namespace {

namespace host = protocol::host;
namespace viewer = protocol::viewer;
using Clock = std::chrono::steady_clock;
using State = ViewerClient::State;
using namespace std::chrono_literals;

// The host's frames as the relay read them: payload sizes in order (0 is the Hello).
struct HostFrames {
  mutable std::mutex mutex;
  std::vector<std::size_t> sizes;

  std::size_t count() const {
    std::lock_guard lock(mutex);
    return sizes.size();
  }
};

// Bytes written to a loopback TCP socket and not yet acknowledged, and bytes received and not
// yet read, for the established connection local_port → remote_port.
struct TcpQueues {
  std::uint64_t tx = 0;
  std::uint64_t rx = 0;
  bool operator==(const TcpQueues&) const = default;
};

std::optional<TcpQueues> tcp_queues(std::uint16_t local_port, std::uint16_t remote_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (state != "01") continue;  // established only
    auto port_of = [](const std::string& address) {
      return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
    };
    if (port_of(local) != local_port || port_of(remote) != remote_port) continue;
    const auto colon = queues.find(':');
    return TcpQueues{std::stoull(queues.substr(0, colon), nullptr, 16), std::stoull(queues.substr(colon + 1), nullptr, 16)};
  }
  return std::nullopt;
}

// The port the host's relay connection uses: the other established client of the relay port.
std::optional<std::uint16_t> host_port(std::uint16_t relay_port, std::uint16_t viewer_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "01") continue;
    const auto local_port = static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    const auto remote_port = static_cast<std::uint16_t>(std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16));
    if (remote_port == relay_port && local_port != viewer_port) return local_port;
  }
  return std::nullopt;
}

// What holds the host's output at one moment.
struct Sample {
  std::size_t relay_frames = 0;  // host frames the relay has read
  std::uint64_t taken = 0;       // messages the outbound loop took from the capture channel
  std::size_t queued = 0;        // messages waiting in the capture channel
  TcpQueues host_socket;         // the host's end of its relay connection
  TcpQueues relay_socket;        // the relay's end of the same connection
  bool operator==(const Sample&) const = default;
};

TEST(HostBackpressure, AStalledViewerHoldsTheChannelAndTheSocketsOnly) {
  struct Row {
    const char* name;
    bool resume;  // reads again before it ends, or ends while stalled
  };
  for (const Row row : {Row{"resumes, then ends", true}, Row{"ends while stalled", false}}) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<X11Desktop> desktop;
    ZR_START_X11_DESKTOP(desktop);

    auto frames = std::make_shared<HostFrames>();
    testing::RelayOptions relay_options;
    relay_options.filter = [frames](const testing::FrameContext& context, Bytes payload) {
      if (context.from_role == "host") {
        std::lock_guard lock(frames->mutex);
        frames->sizes.push_back(payload.size());
      }
      return testing::FrameAction::forward(payload);
    };
    auto gauge = std::make_shared<std::optional<CaptureChannelGauge>>();
    auto gauge_mutex = std::make_shared<std::mutex>();
    X11HostRig rig(desktop->display_name(), std::move(relay_options), [&](SessionManagerOptions& options) {
      options.host.watch_capture_channel = [gauge, gauge_mutex](const std::string&, CaptureChannelGauge g) {
        std::lock_guard lock(*gauge_mutex);
        gauge->emplace(std::move(g));
      };
    });
    auto read_gauge = [&]() -> std::optional<CaptureChannelGauge> {
      std::lock_guard lock(*gauge_mutex);
      return *gauge;
    };

    // Pictures only: no clipboard text joins the stream outside the channel.
    protocol::Permissions permissions = all_granted();
    permissions.clipboard_text = false;
    auto v = rig.start(permissions, /*record_pictures=*/false);
    ASSERT_TRUE(v);

    // A screen that never stops changing, in pictures that do not compress.
    std::atomic<bool> drawing{true};
    std::thread painter([&] {
      for (std::uint32_t seed = 1; drawing.load(); ++seed) {
        desktop->noise(seed);
        std::this_thread::sleep_for(2ms);
      }
    });
    struct StopPainter {
      std::atomic<bool>& drawing;
      std::thread& painter;
      ~StopPainter() {
        drawing = false;
        painter.join();
      }
    } stop_painter{drawing, painter};

    ASSERT_TRUE(v->wait([](const State& s) { return s.frames >= 3; }));
    v->pause_reading(true);

    const auto hosts = host_port(rig.relay().port(), v->local_port());
    ASSERT_TRUE(hosts);
    auto sample = [&]() -> std::optional<Sample> {
      auto g = read_gauge();
      if (!g) return std::nullopt;
      auto taken = g->taken();
      auto queued = g->queued();
      auto host_socket = tcp_queues(*hosts, rig.relay().port());
      auto relay_socket = tcp_queues(rig.relay().port(), *hosts);
      if (!taken || !queued || !host_socket || !relay_socket) return std::nullopt;
      return Sample{frames->count(), *taken, *queued, *host_socket, *relay_socket};
    };
    // Until nothing moves any more with the channel full.
    std::optional<Sample> steady;
    std::optional<Sample> previous;
    const auto deadline = Clock::now() + 60s;
    while (!steady && Clock::now() < deadline) {
      auto now = sample();
      if (now && previous && *now == *previous && now->queued == kCaptureChannelCapacity) steady = now;
      previous = now;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(steady) << "the host's output never settled";
    const std::size_t capacity = kCaptureChannelCapacity;
    EXPECT_EQ(read_gauge()->capacity(), capacity);
    // Frame 0 is the Hello, frame 1 Ready; the k-th message out of the channel is frame k + 1.
    const std::size_t last_taken_frame = steady->taken + 1;
    ASSERT_GE(last_taken_frame + 1, steady->relay_frames);
    const std::uint64_t socket_bytes = steady->host_socket.tx + steady->relay_socket.rx;

    if (row.resume) {
      v->pause_reading(false);
      // Everything the host had taken from the channel reaches the relay, and more follows.
      ASSERT_TRUE(v->wait([&](const State&) { return frames->count() > last_taken_frame + 1; }, 30s));
      std::uint64_t in_flight = 0;
      std::uint64_t largest = 0;
      {
        std::lock_guard lock(frames->mutex);
        for (std::size_t i = steady->relay_frames; i <= last_taken_frame; ++i) {
          in_flight += frames->sizes[i] + 4;
          largest = std::max<std::uint64_t>(largest, frames->sizes[i] + 4);
        }
      }
      // Taken from the channel and not yet at the relay: what the two socket buffers held, and
      // the rest of the one message being written.
      EXPECT_LE(in_flight, socket_bytes + largest);
      std::cout << "held by the host: " << steady->queued << " messages in the channel, "
                << (last_taken_frame + 1 - steady->relay_frames) << " messages (" << in_flight
                << " bytes) past it, " << socket_bytes << " bytes in the socket buffers\n";
      const std::size_t seen = v->look([](const State& s) { return s.frames; });
      EXPECT_TRUE(v->wait([&](const State& s) { return s.frames > seen + capacity; }, 30s));
    }
    ASSERT_TRUE(v->send(viewer::End{}));
    auto ended = rig.wait_ended(30s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE((*ended)["message"].is_null());
    const auto until = Clock::now() + 10s;
    while (capture_threads() != 0 && Clock::now() < until) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(capture_threads(), 0);
  }
}

}  // namespace
}  // namespace zr::session::test
