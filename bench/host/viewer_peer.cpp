// The scripted viewer: the request through the signal server, the relay and the handshake, the
// password, then every region decoded onto a canvas and the marks read back.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <turbojpeg.h>

#include "peer_runtime.hpp"
#include "peers.hpp"
#include "scene.hpp"
#include "workload.hpp"
#include "zr/base/base64.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/session/peer_key.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::bench {
namespace {

namespace asio = boost::asio;
namespace host = protocol::host;
using namespace asio::experimental::awaitable_operators;

void report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool overlaps(const host::Frame& frame, const Area& area) {
  return std::int64_t{frame.x} < area.x + area.w && area.x < std::int64_t{frame.x} + frame.w &&
         std::int64_t{frame.y} < area.y + area.h && area.y < std::int64_t{frame.y} + frame.h;
}

// The monitor as the viewer has painted it so far.
class Canvas {
 public:
  Canvas() : decoder_(tjInitDecompress()) {}
  ~Canvas() { tjDestroy(decoder_); }

  void resize(std::uint32_t w, std::uint32_t h) {
    width_ = w;
    height_ = h;
    rgb_.assign(std::size_t{w} * h * 3, 0);
  }

  // Decodes the region straight into its place; false when it is not a picture of that size
  // inside the canvas.
  bool paint(const host::Frame& frame) {
    if (std::uint64_t{frame.x} + frame.w > width_ || std::uint64_t{frame.y} + frame.h > height_) return false;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    const auto size = static_cast<unsigned long>(frame.jpeg.size());
    if (tjDecompressHeader3(decoder_, frame.jpeg.data(), size, &w, &h, &subsampling, &colorspace) != 0) return false;
    if (std::uint32_t(w) != frame.w || std::uint32_t(h) != frame.h) return false;
    std::uint8_t* origin = rgb_.data() + (std::size_t{frame.y} * width_ + frame.x) * 3;
    // The fast paths: the marks are plain black and white, and a slow decode would only add
    // to the latency measured.
    return tjDecompress2(decoder_, frame.jpeg.data(), size, origin, w, int(pitch()), h, TJPF_RGB,
                         TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
  }

  std::optional<std::uint16_t> mark_at(int x, int y) const {
    return read_mark(PixelView{rgb_.data(), pitch(), 3, int(width_), int(height_)}, x, y);
  }

 private:
  std::size_t pitch() const { return std::size_t{width_} * 3; }
  tjhandle decoder_;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgb_;
};

// After a frame: the time stamp, if it changed, and whether the picture it drew into shows
// one instant, every part carrying the same number. (Our host sends a changed line or video
// picture as one region, so the canvas never shows half of a batch here.)
void look_at(const host::Frame& frame, const Canvas& canvas, std::optional<std::uint16_t>& last_stamp) {
  if (overlaps(frame, kStamp)) {
    const auto stamp = canvas.mark_at(kStamp.x, kStamp.y);
    if (stamp && stamp != last_stamp) {
      last_stamp = stamp;
      report("picture " + std::to_string(*stamp) + " " + std::to_string(monotonic_ns()));
    }
  }
  std::vector<std::optional<std::uint16_t>> parts;
  if (overlaps(frame, kVideo)) {
    for (int strip = 0; strip < kVideoStrips; ++strip) {
      parts.push_back(canvas.mark_at(kVideo.x + kMarkInsetX, kVideo.y + strip * kStripRows + kStripMarkInsetY));
    }
  } else if (overlaps(frame, kLine)) {
    for (const Area& half : kLineHalves) parts.push_back(canvas.mark_at(half.x + kMarkInsetX, half.y + kLineMarkInsetY));
  }
  // Parts still showing the desktop (before the phase drew there) have no number.
  std::optional<std::uint16_t> newest;
  for (const auto& part : parts) {
    if (part && (!newest || std::uint16_t(*part - *newest) < 0x8000)) newest = part;
  }
  if (!newest) return;
  bool torn = false;
  for (const auto& part : parts) torn = torn || part != newest;
  report("check " + std::to_string(*newest) + " " + (torn ? "1" : "0"));
}

asio::awaitable<std::optional<protocol::payload::SessionAccept>> wait_accept(signal::RelayedPayloadChannel& relayed,
                                                                             const std::string& session_id) {
  asio::steady_timer limit(co_await asio::this_coro::executor, std::chrono::seconds(15));
  for (;;) {
    auto got = co_await (relayed.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                         limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (got.index() == 1) co_return std::nullopt;
    auto [ec, pair] = std::get<0>(std::move(got));
    if (ec) co_return std::nullopt;
    auto payload = protocol::signal_payload_from_value(std::move(pair.payload));
    if (!payload) continue;
    if (auto* accept = std::get_if<protocol::payload::SessionAccept>(&*payload); accept && accept->session_id == session_id) {
      co_return std::move(*accept);
    }
    if (auto* reject = std::get_if<protocol::payload::SessionReject>(&*payload); reject && reject->session_id == session_id) {
      std::cerr << "viewer: refused: " << reject->reason << "\n";
      co_return std::nullopt;
    }
  }
}

struct Viewer {
  signal::SignalClient signal;
  std::shared_ptr<signal::RelayedPayloadChannel> relayed;
  const crypto::Identity& identity;
  std::string host_id;
  std::string password;
  std::optional<session::RelayConnection> connection;
  std::optional<session::SessionChannel> channel;
};

asio::awaitable<int> run_session(Viewer& viewer) {
  auto found = co_await signal::signal_lookup(viewer.signal, viewer.host_id);
  if (!found || !found->online || !found->public_key) {
    std::cerr << "viewer: host not found\n";
    co_return 1;
  }
  auto host_key = session::parse_peer_public_key(*found->public_key);
  if (!host_key) co_return 1;
  const std::string session_id = bridge::random_hex_token(16);
  protocol::SignalPayload request =
      protocol::payload::SessionRequest{session_id, "bench", base64::encode(viewer.identity.public_key()), true};
  co_await signal::signal_send(viewer.signal, viewer.host_id, protocol::signal_payload_to_value(std::move(request)));
  auto accepted = co_await wait_accept(*viewer.relayed, session_id);
  if (!accepted) co_return 1;

  auto connected = co_await session::connect_relay(accepted->relay, session_id, session::Role::viewer);
  if (!connected) {
    std::cerr << "viewer: " << connected.error().describe() << "\n";
    co_return 1;
  }
  auto keys = co_await session::run_handshake(connected->reader, connected->writer, viewer.identity, session_id,
                                              session::Role::viewer, *host_key);
  if (!keys) {
    std::cerr << "viewer: " << keys.error().describe() << "\n";
    co_return 1;
  }
  viewer.channel.emplace(session::make_session_channel(co_await asio::this_coro::executor, *keys));
  viewer.connection.emplace(std::move(connected).value());

  Canvas canvas;
  std::optional<std::uint16_t> last_stamp;
  for (;;) {
    auto msg = co_await session::recv_host_msg(viewer.connection->reader, viewer.channel->recv);
    if (!msg) co_return 0;  // the session ended or we closed it
    if (std::holds_alternative<host::AuthRequired>(*msg)) {
      protocol::ViewerMsg auth = protocol::viewer::Auth{viewer.password};
      co_await session::send_viewer_msg(viewer.connection->writer, *viewer.channel->send, std::move(auth));
    } else if (auto* result = std::get_if<host::AuthResult>(&*msg); result && !result->ok) {
      std::cerr << "viewer: wrong password\n";
      co_return 1;
    } else if (auto* ready = std::get_if<host::Ready>(&*msg)) {
      for (const auto& monitor : ready->monitors) {
        if (monitor.id == ready->active) canvas.resize(monitor.w, monitor.h);
      }
      report("ready");
    } else if (auto* frame = std::get_if<host::Frame>(&*msg)) {
      if (!canvas.paint(*frame)) {
        std::cerr << "viewer: a frame that does not decode onto the canvas\n";
        co_return 1;
      }
      report("frame " + std::to_string(monotonic_ns()) + " " + std::to_string(frame->jpeg.size()));
      look_at(*frame, canvas, last_stamp);
    } else if (auto* end = std::get_if<host::End>(&*msg)) {
      std::cerr << "viewer: host ended: " << end->reason << "\n";
      co_return 1;
    }
  }
}

asio::awaitable<void> end_session(Viewer& viewer) {
  if (!viewer.connection) co_return;
  protocol::ViewerMsg end = protocol::viewer::End{};
  co_await session::send_viewer_msg(viewer.connection->writer, *viewer.channel->send, std::move(end));
  boost::system::error_code ignored;
  session::socket_of(viewer.connection->reader).shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
}

}  // namespace

int run_viewer_peer(const std::string& signal_url, const std::string& host_id, const std::string& data_dir) {
  // Read byte by byte: the rest of the input is watched below without the stream's buffer.
  std::string password;
  for (char c; ::read(0, &c, 1) == 1 && c != '\n';) password.push_back(c);
  if (password.empty()) return 2;
  auto identity = crypto::load_or_create_identity(data_dir);
  if (!identity) return 1;

  PeerRuntime runtime;
  auto strand = asio::make_strand(runtime.executor());

  auto relayed = signal::make_relayed_payload_channel(runtime.executor());
  Viewer viewer{signal::start_signal_client(runtime.executor(), std::make_shared<NoEvents>(), *identity,
                                            signal::SignalConfig{signal_url, std::nullopt, "bench"}, relayed),
                relayed, *identity, host_id, password};
  for (int i = 0; i < 1500 && signal::signal_status(viewer.signal).state != "online"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto finished = asio::co_spawn(strand, run_session(viewer), asio::use_future);

  // The driver closes our input when the run is over: end the session in order, then close.
  std::atomic<bool> done{false};
  std::thread closer([&] {
    for (;;) {
      pollfd input{0, POLLIN, 0};
      if (done.load()) return;
      if (::poll(&input, 1, 100) <= 0) continue;
      char chunk[256];
      if (::read(0, chunk, sizeof chunk) > 0) continue;
      asio::co_spawn(strand, end_session(viewer), asio::detached);
      return;
    }
  });
  const int status = finished.get();
  done.store(true);
  closer.join();
  relayed->close();
  return status;
}

}  // namespace zr::bench
