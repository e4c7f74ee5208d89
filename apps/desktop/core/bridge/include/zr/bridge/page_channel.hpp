#pragma once
// The two channels between a viewer session and its page: page-out (ready WebSocket messages,
// session → page) and page-in (the page's texts, page → session). Both are unbounded, so a
// sender never waits here, and both report the other end going away:
//   - when every copy of a sender is gone, the receiver gets what was queued, then nothing;
//   - when the receiver is gone, send() returns false and the queued values are destroyed.
// A sender that must not run ahead of its page bounds itself with the message's credit.
// Safe to use from any thread of the runtime.
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::bridge {

// One WebSocket message toward the page, or one text from it.
struct PageMessage {
  enum class Kind { text, binary };
  Kind kind = Kind::text;
  std::string data;  // the text, or the binary message's bytes
  // Opaque to the channel and the bridge; released when the message is destroyed, that is
  // once it was written to the page or dropped with its queue. A sender counts what it has
  // in flight with it.
  std::shared_ptr<void> credit;

  static PageMessage text(std::string body) { return {Kind::text, std::move(body), nullptr}; }
  static PageMessage binary(std::string bytes) { return {Kind::binary, std::move(bytes), nullptr}; }
  bool is_text() const { return kind == Kind::text; }
  // The content; the credit is no part of it.
  bool operator==(const PageMessage& other) const { return kind == other.kind && data == other.data; }
};

namespace channel_detail {

// An empty optional in the queue marks the end: every sender is gone. It travels behind the
// values queued before it, so nothing sent is lost to the receiver.
template <typename T>
struct Core {
  using Inner = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<T>)>;
  // Asio channels are bounded; a limit that cannot be reached makes this one unbounded (the
  // queue is a linked list, nothing is reserved up front).
  explicit Core(const boost::asio::any_io_executor& executor)
      : inner(executor, std::numeric_limits<std::size_t>::max()) {}

  bool send(std::optional<T> value) {
    std::lock_guard lock(mutex);
    return open && inner.try_send(boost::system::error_code{}, std::move(value));
  }

  // The receiver's end. A closed Asio channel keeps its queue until it is destroyed, and the
  // senders keep it alive; so the queue is emptied here, under the lock no send gets past,
  // and its values are destroyed after the lock is released (a value's credit may wake a
  // task that sends again).
  void close() {
    std::vector<std::optional<T>> dropped;
    {
      std::lock_guard lock(mutex);
      open = false;
      while (inner.try_receive([&](boost::system::error_code, std::optional<T> value) {
        dropped.push_back(std::move(value));
      })) {
      }
      inner.close();
    }
  }

  Inner inner;
  std::mutex mutex;
  bool open = true;
};

template <typename T>
struct SenderLife {
  explicit SenderLife(std::shared_ptr<Core<T>> c) : core(std::move(c)) {}
  SenderLife(const SenderLife&) = delete;
  SenderLife& operator=(const SenderLife&) = delete;
  ~SenderLife() { core->send(std::optional<T>{}); }
  std::shared_ptr<Core<T>> core;
};

}  // namespace channel_detail

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(const boost::asio::any_io_executor& executor);

template <typename T>
class ChannelSender {
 public:
  ChannelSender() = default;

  // Queues `value`; false when the receiver is gone (or this sender is empty).
  bool send(T value) const {
    return life_ && life_->core->send(std::optional<T>(std::move(value)));
  }
  bool valid() const { return life_ != nullptr; }
  // Drops this copy; the receiver sees the end once no copy is left.
  void reset() { life_.reset(); }

 private:
  friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel<T>(const boost::asio::any_io_executor&);
  explicit ChannelSender(std::shared_ptr<channel_detail::SenderLife<T>> life) : life_(std::move(life)) {}

  std::shared_ptr<channel_detail::SenderLife<T>> life_;  // copies share it
};

template <typename T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  ChannelReceiver(ChannelReceiver&& other) noexcept
      : core_(std::move(other.core_)), ended_(std::exchange(other.ended_, false)) {}
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
      ended_ = std::exchange(other.ended_, false);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { close(); }

  // The next value; nothing once every sender is gone and the queue is empty. A wait that is
  // cancelled (the losing side of a race) also yields nothing; the caller discards that result.
  // Cancel a wait only when done with the channel: this Asio version leaves a channel whose
  // waiting receive was cancelled refusing sends until the next receive waits.
  boost::asio::awaitable<std::optional<T>> receive() {
    if (!core_ || ended_) co_return std::nullopt;
    auto [ec, value] = co_await core_->inner.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return std::nullopt;
    if (!value) ended_ = true;
    co_return std::move(value);
  }

  bool valid() const { return core_ != nullptr; }

 private:
  friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel<T>(const boost::asio::any_io_executor&);
  explicit ChannelReceiver(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) {}

  // Senders see the close as a failed send; queued values are destroyed now.
  void close() {
    if (core_) core_->close();
    core_.reset();
  }

  std::shared_ptr<channel_detail::Core<T>> core_;
  bool ended_ = false;
};

// A new channel whose waits complete through `executor`.
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(const boost::asio::any_io_executor& executor) {
  auto core = std::make_shared<channel_detail::Core<T>>(executor);
  return {ChannelSender<T>(std::make_shared<channel_detail::SenderLife<T>>(core)), ChannelReceiver<T>(core)};
}

using PageOutSender = ChannelSender<PageMessage>;
using PageOutReceiver = ChannelReceiver<PageMessage>;
using PageInSender = ChannelSender<std::string>;
using PageInReceiver = ChannelReceiver<std::string>;

}  // namespace zr::bridge
