#pragma once
// A loopback TCP listener the window tests point pages at: it tells whether anything connected,
// can answer a WebSocket upgrade, and tells when the page's side closed. Never blocks: the test
// polls it while the GLib loop runs the page.
#include <cstdint>
#include <optional>
#include <string>

namespace zr::framework::gtk::test {

class LoopbackPeer {
 public:
  // Listens on 127.0.0.1 at a free port.
  static std::optional<LoopbackPeer> listen();
  LoopbackPeer(LoopbackPeer&& other) noexcept;
  LoopbackPeer& operator=(LoopbackPeer&&) = delete;
  LoopbackPeer(const LoopbackPeer&) = delete;
  ~LoopbackPeer();

  std::uint16_t port() const { return port_; }
  // Takes a waiting connection; true once one was taken.
  bool accept_pending();
  // Reads the upgrade request as it arrives and answers it once it is whole; true once answered.
  bool answer_websocket_upgrade();
  // True once the other side sent a close frame or closed the connection.
  bool peer_closed();

 private:
  LoopbackPeer(int listener, std::uint16_t port) : listener_(listener), port_(port) {}
  int listener_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
  std::string received_;
  bool upgraded_ = false;
};

}  // namespace zr::framework::gtk::test
