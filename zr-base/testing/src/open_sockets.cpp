#include "zr/base/testing/open_sockets.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace zr {

std::vector<int> sockets_on_port(std::uint16_t port) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.sin_family == AF_INET && ntohs(address.sin_port) == port) found.push_back(fd);
  }
  return found;
}

std::size_t wait_for_accepted_at_most(std::uint16_t port, std::size_t count, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const std::size_t sockets = sockets_on_port(port).size();
    const std::size_t accepted = sockets == 0 ? 0 : sockets - 1;
    if (accepted <= count || std::chrono::steady_clock::now() >= until) return accepted;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool closes_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

}  // namespace zr
