#pragma once
// The sending half of a session channel, shared by the tasks that may send (on the host, the
// session task and later the outbound loop). Sealing takes the next counter, so a message must
// reach the wire before the next one is sealed: the lock is held for one seal and its write.
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/channel.hpp"
#include "zr/session/relay_connection.hpp"

namespace zr::session {

class SharedSendKey {
 public:
  SharedSendKey(boost::asio::any_io_executor executor, crypto::ChannelKey key);
  ~SharedSendKey();
  SharedSendKey(const SharedSendKey&) = delete;
  SharedSendKey& operator=(const SharedSendKey&) = delete;

  // Seals `plaintext` and writes it as one frame on `writer`, under the lock. A write error is
  // returned; the counter it used is spent, and the connection must not be used again.
  boost::asio::awaitable<Status> seal_and_write(RelayWriter& writer, ByteView plaintext);

  // The counter the next sealed message will carry.
  std::uint64_t next_counter() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::session
