#include "zr/session/send_key.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::session {

namespace asio = boost::asio;

// The asynchronous lock is a channel with room for one token: sending the token takes the lock
// (waiting while another holder's token fills the room), receiving it back releases it.
struct SharedSendKey::Impl {
  using LockChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  Impl(asio::any_io_executor executor, crypto::ChannelKey channel_key)
      : lock(std::move(executor), 1), key(std::move(channel_key)) {}

  LockChannel lock;
  crypto::ChannelKey key;
};

namespace {

// Gives the lock back however the holder leaves, cancellation included.
class LockRelease {
 public:
  explicit LockRelease(SharedSendKey::Impl::LockChannel& lock) : lock_(lock) {}
  ~LockRelease() { lock_.try_receive([](boost::system::error_code) {}); }
  LockRelease(const LockRelease&) = delete;
  LockRelease& operator=(const LockRelease&) = delete;

 private:
  SharedSendKey::Impl::LockChannel& lock_;
};

}  // namespace

SharedSendKey::SharedSendKey(asio::any_io_executor executor, crypto::ChannelKey key)
    : impl_(std::make_unique<Impl>(std::move(executor), std::move(key))) {}
SharedSendKey::~SharedSendKey() = default;

std::uint64_t SharedSendKey::next_counter() const { return impl_->key.counter(); }

asio::awaitable<Status> SharedSendKey::seal_and_write(RelayWriter& writer, ByteView plaintext) {
  auto [lock_ec] = co_await impl_->lock.async_send(boost::system::error_code{},
                                                   asio::as_tuple(asio::use_awaitable));
  if (lock_ec) co_return fail(Error{lock_ec.message()});
  LockRelease release(impl_->lock);
  const Bytes sealed = impl_->key.seal(plaintext);
  co_return co_await write_frame(writer, sealed);
}

}  // namespace zr::session
