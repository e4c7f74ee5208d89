#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zr::program_test {
namespace {

// A socket bound to 127.0.0.1 on a port the system picks, listening or not; -1 on failure.
int bound_socket(bool listening, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
  std::uint16_t port = 0;
  const int fd = bound_socket(false, port);
  if (fd >= 0) ::close(fd);
  return port;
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
