#include "handover_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "handover_message.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::framework::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` until the deadline; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & events) != 0;
  }
}

}  // namespace

Status hand_over(const std::filesystem::path& socket_path, std::string_view message, uid_t expected_uid,
                 std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return fail("não foi possível criar o soquete", std::strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.native().size() >= sizeof address.sun_path) return fail("caminho do soquete longo demais");
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size() + 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail("a instância em execução não atende", std::strerror(errno));

  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != expected_uid)
    return fail("o soquete da instância pertence a outro usuário");

  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t wrote = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd.get(), POLLOUT, deadline)) continue;
    return fail("a instância em execução não recebeu a mensagem", wrote < 0 ? std::strerror(errno) : "");
  }

  std::string answer;
  while (answer.size() < kHandoverAck.size()) {
    char buffer[4];
    const ssize_t got = ::read(fd.get(), buffer, kHandoverAck.size() - answer.size());
    if (got > 0) {
      answer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd.get(), POLLIN, deadline)) continue;
    return fail("a instância em execução não respondeu", got == 0 ? "conexão fechada" : std::strerror(errno));
  }
  if (answer != kHandoverAck) return fail("a instância em execução deu uma resposta inválida");
  return {};
}

}  // namespace zr::framework::single_instance
