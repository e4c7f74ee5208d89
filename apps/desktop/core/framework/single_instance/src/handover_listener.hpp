#pragma once
// The running instance's side: a Unix socket that later starts connect to. Accepting and reading
// happen on a GLib main context through descriptor sources, so the loop never waits on a peer.
// A peer of another user, a message that breaks the format or its bound, a peer that falls
// silent: each is dropped without an answer, and nothing else changes.
#include <glib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>

#include "handover_message.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

struct ListenerOptions {
  uid_t peer_uid = ::getuid();                        // the only user that may hand over
  std::chrono::milliseconds read_timeout{5000};       // a peer must finish its message by then
  std::size_t max_connections = 8;                    // more at once are closed at once
};

struct GSourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceDestroy>;

class HandoverListener {
 public:
  using OnHandover = std::function<void(Handover)>;

  // Binds `socket_path`, replacing whatever is there: the caller holds the instance lock, so a
  // socket left there belongs to an instance that died. `on_handover` runs on `context` (held
  // until the listener goes).
  static Result<std::unique_ptr<HandoverListener>> start(const std::filesystem::path& socket_path,
                                                         GMainContext* context, OnHandover on_handover,
                                                         ListenerOptions options = {});
  // Stops listening and removes the socket file.
  ~HandoverListener();
  HandoverListener(const HandoverListener&) = delete;
  HandoverListener& operator=(const HandoverListener&) = delete;

  int listening_fd() const { return listen_fd_.get(); }

 private:
  struct Connection {
    HandoverListener* owner;
    UniqueFd fd;
    std::string received;
    std::size_t body_length = 0;
    bool header_done = false;
    GSourcePtr io;
    GSourcePtr timer;
  };
  using ConnectionList = std::list<std::unique_ptr<Connection>>;

  HandoverListener(std::filesystem::path socket_path, GMainContext* context, OnHandover on_handover,
                   ListenerOptions options);
  static gboolean on_listener_ready(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_connection_ready(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_connection_timeout(gpointer connection);
  void accept_pending();
  void refuse(Connection* connection, const std::string& why);
  void drop(Connection* connection);

  std::filesystem::path socket_path_;
  GMainContext* context_;  // a reference of ours
  OnHandover on_handover_;
  ListenerOptions options_;
  UniqueFd listen_fd_;
  GSourcePtr listen_source_;
  ConnectionList connections_;
};

}  // namespace zr::framework::single_instance
