#pragma once
// The bridge's listening socket and the page connections it accepted, so that the bridge can be
// stopped from any thread: each close is carried onto the strand that owns the socket.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace zr::bridge::detail {

struct Listener : std::enable_shared_from_this<Listener> {
  explicit Listener(boost::asio::ip::tcp::acceptor a) : acceptor(std::move(a)) {}

  // Used only on the acceptor's own strand.
  boost::asio::ip::tcp::acceptor acceptor;

  // Records a connection's way of closing itself (run on its strand). After stop() the
  // connection is closed at once instead.
  void add(std::weak_ptr<void> connection, std::function<void()> close);
  // Closes the acceptor and every recorded connection that is still alive.
  void stop();

 private:
  struct Entry {
    std::weak_ptr<void> connection;
    std::function<void()> close;
  };
  std::mutex mutex_;
  bool stopped_ = false;
  std::vector<Entry> connections_;
};

}  // namespace zr::bridge::detail
