#pragma once
// State shared by the headless server's coroutines: the routes, the open page sockets by window,
// and the count of open connections with a way to close each one when the server stops.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "page_server.hpp"
#include "routes.hpp"
#include "zr/base/waiting_room.hpp"

namespace zr::framework::headless {

// One open seam socket, as the registry sees it. Callable from any thread.
class PageSocket {
 public:
  virtual ~PageSocket() = default;
  virtual void send(std::string text) = 0;
  // Sends `last_text`, then closes.
  virtual void finish(std::string last_text) = 0;
  // Closes now.
  virtual void drop() = 0;
};

class ServerState;

// Holds one of the server's connection places; gives it back when destroyed. The connection
// names how to close it (from any thread) for when the server stops.
class ConnectionSlot {
 public:
  ConnectionSlot(std::weak_ptr<ServerState> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  ConnectionSlot(ConnectionSlot&& other) noexcept : state_(std::move(other.state_)), id_(other.id_) {}
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ~ConnectionSlot();
  void set_closer(std::function<void()> closer) const;

 private:
  std::weak_ptr<ServerState> state_;
  std::uint64_t id_;
};

class ServerState : public std::enable_shared_from_this<ServerState> {
 public:
  ServerState(boost::asio::any_io_executor executor, Routes routes, std::shared_ptr<PageHost> host,
              ServerLimits limits, std::uint16_t port)
      : executor(std::move(executor)),
        routes(std::move(routes)),
        host(std::move(host)),
        limits(limits),
        port(port),
        waiting(limits.max_waiting_connections) {}

  const boost::asio::any_io_executor executor;
  const Routes routes;
  const std::shared_ptr<PageHost> host;
  const ServerLimits limits;
  const std::uint16_t port;
  // The connections that have not yet sent a whole request with the token or cookie.
  WaitingRoom waiting;

  // A place for a new connection; nothing when all are taken or the server stops.
  std::optional<ConnectionSlot> admit();
  // The listener's closer, run by stop().
  void set_listener_closer(std::function<void()> closer);

  // Makes `page` the open page of window `label`. Returns false when the server has stopped;
  // `replaced` is the page it took the place of (to be dropped by the caller).
  bool register_page(const std::string& label, const std::shared_ptr<PageSocket>& page,
                     std::shared_ptr<PageSocket>& replaced);
  // Forgets `page` if it is still the window's open page.
  void unregister_page(const std::string& label, const PageSocket* page);
  std::shared_ptr<PageSocket> page(const std::string& label) const;
  std::shared_ptr<PageSocket> take_page(const std::string& label);

  bool stopped() const;
  void stop();

 private:
  friend class ConnectionSlot;
  void release(std::uint64_t id);
  void set_closer(std::uint64_t id, std::function<void()> closer);

  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::function<void()>> connections_;  // by id: how to close each
  std::function<void()> listener_closer_;
  // Held weakly: each socket belongs to its coroutine, which the runtime may end before stop().
  std::map<std::string, std::weak_ptr<PageSocket>> pages_;
};

}  // namespace zr::framework::headless
