#include "handover_listener.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "zr/base/log.hpp"

namespace zr::framework::single_instance {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::single_instance";

Result<UniqueFd> listen_on(const std::filesystem::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return fail("não foi possível criar o soquete da instância", std::strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return fail("não foi possível substituir o soquete antigo", path.string() + ": " + std::strerror(errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail("não foi possível abrir o soquete da instância", path.string() + ": " + std::strerror(errno));
  if (::listen(fd.get(), 8) != 0)
    return fail("não foi possível abrir o soquete da instância", path.string() + ": " + std::strerror(errno));
  return fd;
}

GSourcePtr fd_source(int fd, GMainContext* context, GUnixFDSourceFunc callback, gpointer data) {
  GSourcePtr source(g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)));
  g_source_set_callback(source.get(), G_SOURCE_FUNC(callback), data, nullptr);
  g_source_attach(source.get(), context);
  return source;
}

}  // namespace

Result<std::unique_ptr<HandoverListener>> HandoverListener::start(const std::filesystem::path& socket_path,
                                                                  GMainContext* context, OnHandover on_handover,
                                                                  ListenerOptions options) {
  auto fd = listen_on(socket_path);
  if (!fd) return fail(fd.error());
  std::unique_ptr<HandoverListener> listener(
      new HandoverListener(socket_path, context, std::move(on_handover), options));
  listener->listen_fd_ = std::move(fd.value());
  listener->listen_source_ = fd_source(listener->listen_fd_.get(), context, on_listener_ready, listener.get());
  return listener;
}

HandoverListener::HandoverListener(std::filesystem::path socket_path, GMainContext* context, OnHandover on_handover,
                                   ListenerOptions options)
    : socket_path_(std::move(socket_path)),
      context_(g_main_context_ref(context ? context : g_main_context_default())),
      on_handover_(std::move(on_handover)),
      options_(options) {}

HandoverListener::~HandoverListener() {
  connections_.clear();
  listen_source_.reset();
  listen_fd_.reset();
  ::unlink(socket_path_.c_str());
  g_main_context_unref(context_);
}

gboolean HandoverListener::on_listener_ready(gint, GIOCondition, gpointer data) {
  static_cast<HandoverListener*>(data)->accept_pending();
  return G_SOURCE_CONTINUE;
}

void HandoverListener::accept_pending() {
  for (;;) {
    UniqueFd fd(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: all taken; anything else: tried again on the next wake-up
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != options_.peer_uid) {
      zr::log::get(kLogTarget)->warn("conexão recusada: outra instância de outro usuário (uid {})", peer.uid);
      continue;
    }
    if (connections_.size() >= options_.max_connections) {
      zr::log::get(kLogTarget)->warn("conexão recusada: conexões demais de outras instâncias");
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->fd = std::move(fd);
    Connection* raw = connection.get();
    raw->io = fd_source(raw->fd.get(), context_, on_connection_ready, raw);
    raw->timer.reset(g_timeout_source_new(static_cast<guint>(options_.read_timeout.count())));
    g_source_set_callback(raw->timer.get(), on_connection_timeout, raw, nullptr);
    g_source_attach(raw->timer.get(), context_);
    connections_.push_back(std::move(connection));
  }
}

gboolean HandoverListener::on_connection_ready(gint, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  HandoverListener* self = connection->owner;
  // Read no further than the message: the header first, then exactly the body it announces.
  for (;;) {
    const std::size_t wanted = connection->header_done ? kHandoverHeaderSize + connection->body_length
                                                       : kHandoverHeaderSize;
    if (connection->received.size() < wanted) {
      char buffer[4096];
      const std::size_t room = std::min(sizeof buffer, wanted - connection->received.size());
      const ssize_t got = ::read(connection->fd.get(), buffer, room);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (got <= 0) {
        self->refuse(connection, got == 0 ? "fechada antes do fim da mensagem" : std::strerror(errno));
        return G_SOURCE_REMOVE;
      }
      connection->received.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (!connection->header_done) {
      auto length = decode_handover_header(connection->received);
      if (!length) {
        self->refuse(connection, length.error().describe());
        return G_SOURCE_REMOVE;
      }
      connection->body_length = length.value();
      connection->header_done = true;
      continue;
    }
    auto handover = decode_handover_body(std::string_view(connection->received).substr(kHandoverHeaderSize));
    if (!handover) {
      self->refuse(connection, handover.error().describe());
      return G_SOURCE_REMOVE;
    }
    // The answer tells the second start it may exit; it fits any socket buffer.
    (void)::send(connection->fd.get(), kHandoverAck.data(), kHandoverAck.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    self->drop(connection);
    self->on_handover_(std::move(handover.value()));
    return G_SOURCE_REMOVE;
  }
}

gboolean HandoverListener::on_connection_timeout(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->owner->refuse(connection, "sem mensagem no prazo");
  return G_SOURCE_REMOVE;
}

void HandoverListener::refuse(Connection* connection, const std::string& why) {
  zr::log::get(kLogTarget)->warn("mensagem de outra instância recusada: {}", why);
  drop(connection);
}

void HandoverListener::drop(Connection* connection) {
  connections_.remove_if([&](const std::unique_ptr<Connection>& held) { return held.get() == connection; });
}

}  // namespace zr::framework::single_instance
