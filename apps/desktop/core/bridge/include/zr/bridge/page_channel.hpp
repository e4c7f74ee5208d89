#pragma once
// The two channels between a viewer session and its page: page-out (ready WebSocket messages,
// session → page) and page-in (the page's texts, page → session). Both are unbounded, so a
// sender never waits here, and both report the other end going away:
//   - when every copy of a sender is gone, the receiver gets what was queued, then nothing;
//   - when the receiver is gone, send() returns false and the queued values are destroyed.
// A sender that must not run ahead of its page bounds itself with the message's credit.
// Safe to use from any thread of the runtime.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/bridge/channel_core.hpp"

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

// Shared by the copies of a sender; the receiver sees the end once the last copy goes.
template <typename T>
struct SenderLife {
  explicit SenderLife(std::shared_ptr<Core<T>> c) : core(std::move(c)) {}
  SenderLife(const SenderLife&) = delete;
  SenderLife& operator=(const SenderLife&) = delete;
  ~SenderLife() { core->end_sending(); }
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
  bool send(T value) const { return life_ && life_->core->send(std::move(value)); }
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
  ChannelReceiver(ChannelReceiver&& other) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { close(); }

  // The next value; nothing once every sender is gone and the queue is empty. A wait that is
  // cancelled (the losing side of a race) also yields nothing; the channel stays as it was,
  // and the next receive gets the next value.
  boost::asio::awaitable<std::optional<T>> receive() {
    if (!core_) co_return std::nullopt;
    std::optional<T> ready;
    if (core_->take_ready(ready)) co_return std::move(ready);
    co_return co_await core_->async_receive(boost::asio::use_awaitable);
  }

  bool valid() const { return core_ != nullptr; }

 private:
  friend std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel<T>(const boost::asio::any_io_executor&);
  explicit ChannelReceiver(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) {}

  // Senders see the close as a failed send; queued values are destroyed now.
  void close() {
    if (core_) std::exchange(core_, nullptr)->end_receiving();
  }

  std::shared_ptr<channel_detail::Core<T>> core_;
};

// A new channel. Waits complete through the waiting task's executor (`executor` for a handler
// without one).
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
