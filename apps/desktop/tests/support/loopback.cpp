#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace zr::program_test {
namespace {

// A socket bound to 127.0.0.1 on `port` (0: one the system picks, written back), listening or
// not; -1 on failure.
int bound_socket(bool listening, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || (listening && ::listen(fd, 8) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::uint16_t free_loopback_port() {
  // Taken below the system's ephemeral range (32768 and up), where the ports of other tests'
  // sockets land (listeners on port 0, outgoing connections): a port found free here stays free
  // until the test starts its server on it.
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> below_ephemeral(20000, 31999);
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::uint16_t port = static_cast<std::uint16_t>(below_ephemeral(pick));
    const int fd = bound_socket(false, port);
    if (fd >= 0) {
      ::close(fd);
      return port;
    }
  }
  return 0;
}

CountingListener::CountingListener() { fd_ = bound_socket(true, port_); }

CountingListener::~CountingListener() {
  if (fd_ >= 0) ::close(fd_);
}

bool CountingListener::contacted() const {
  pollfd waiting{fd_, POLLIN, 0};
  return fd_ >= 0 && ::poll(&waiting, 1, 0) > 0;
}

}  // namespace zr::program_test
