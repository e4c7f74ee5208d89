/*
 * Plays the server's end of a single loopback connection on non-blocking sockets, where each call
 * does what is possible at that moment and returns. After listen, a test polls accept_pending or
 * answer_websocket_upgrade until it gives true, and later polls peer_closed. The buffer
 * `received_` holds the HTTP request first and the WebSocket bytes after the upgrade.
 */
#include "loopback_peer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <cerrno>

#include "zr/base/base64.hpp"

namespace zr::framework::gtk::test {
namespace {

// The WebSocket handshake's proof: the client's key joined with the protocol's fixed GUID, hashed
// with SHA-1 and encoded as base64. A browser drops the connection when the value does not match.
std::string websocket_accept(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  return base64::encode(ByteView(digest, sizeof(digest)));
}

// The name must match in case and be followed by ": ", which the 2 below skips. A missing header
// gives an empty string.
std::string header_value(const std::string& request, const std::string& name) {
  const std::size_t at = request.find(name + ": ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 2;
  return request.substr(start, request.find("\r\n", start) - start);
}

}  // namespace

std::optional<LoopbackPeer> LoopbackPeer::listen() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // The port stays zero, so the kernel picks a free one at bind; getsockname then reads it back
  // into the same struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return LoopbackPeer(fd, ntohs(address.sin_port));
}

LoopbackPeer::LoopbackPeer(LoopbackPeer&& other) noexcept
    : listener_(other.listener_),
      connection_(other.connection_),
      port_(other.port_),
      received_(std::move(other.received_)),
      upgraded_(other.upgraded_) {
  // The moved-from object must forget its descriptors, or its destructor would close the ones now
  // held here.
  other.listener_ = -1;
  other.connection_ = -1;
}

LoopbackPeer::~LoopbackPeer() {
  if (connection_ >= 0) ::close(connection_);
  if (listener_ >= 0) ::close(listener_);
}

bool LoopbackPeer::accept_pending() {
  // With nobody waiting accept4 gives -1, which leaves the field at "no connection" for the next
  // poll. Once one is taken, no other is accepted.
  if (connection_ < 0) connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return connection_ >= 0;
}

bool LoopbackPeer::answer_websocket_upgrade() {
  if (upgraded_) return true;
  if (!accept_pending()) return false;
  char buffer[4096];
  const ssize_t got = ::recv(connection_, buffer, sizeof(buffer), 0);
  if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
  // A blank line ends the request's headers. A request that arrives in pieces collects in
  // `received_` over several calls.
  if (received_.find("\r\n\r\n") == std::string::npos) return false;
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " +
                             websocket_accept(header_value(received_, "Sec-WebSocket-Key")) + "\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process.
  upgraded_ = ::send(connection_, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
  // Emptied so that the first byte peer_closed looks at is the start of a WebSocket frame, not of
  // the HTTP request.
  received_.clear();
  return upgraded_;
}

bool LoopbackPeer::peer_closed() {
  if (connection_ < 0) return false;
  char buffer[512];
  const ssize_t got = ::recv(connection_, buffer, sizeof(buffer), 0);
  if (got == 0) return true;
  // EAGAIN only means that nothing has arrived yet; other errors, such as a reset, count as
  // closed.
  if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  // The low four bits hold the opcode, so an unfragmented close frame, starting with 0x88, gives
  // 8.
  received_.append(buffer, static_cast<std::size_t>(got));
  // A close frame from the client: opcode 8 in the first byte.
  return !received_.empty() && (static_cast<unsigned char>(received_[0]) & 0x0f) == 0x08;
}

}  // namespace zr::framework::gtk::test
