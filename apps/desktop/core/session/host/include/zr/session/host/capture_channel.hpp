#pragma once
// The bounded queue of host messages from the capture thread to the outbound loop. Unlike an
// Asio channel it reports its free places, which the capture thread's flow control needs.
// Sending never blocks; receiving is awaited on the receiver's executor. Each side notices when
// the other is gone: the receiver once every sender is destroyed, the sender on its next send
// after the receiver is destroyed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/protocol/host_msg.hpp"

namespace zr::session {

inline constexpr std::size_t kCaptureChannelCapacity = 64;

struct CaptureChannelState;

// A read-only look at a channel's fill from any thread, for diagnostics and for tests that
// check how much a stalled session holds. It does not keep the channel alive: once both ends
// are gone it reads nothing.
class CaptureChannelGauge {
 public:
  explicit CaptureChannelGauge(std::weak_ptr<const CaptureChannelState> state);
  std::optional<std::size_t> capacity() const;
  std::optional<std::size_t> queued() const;
  // Messages the receiver has taken so far.
  std::optional<std::uint64_t> taken() const;

 private:
  std::weak_ptr<const CaptureChannelState> state_;
};

enum class SendOutcome { sent, full, closed };

// The capture thread's end; movable, not copyable (one sender per channel).
class CaptureSender {
 public:
  explicit CaptureSender(std::shared_ptr<CaptureChannelState> state);
  CaptureSender(CaptureSender&&) noexcept;
  CaptureSender& operator=(CaptureSender&&) noexcept;
  ~CaptureSender();  // the receiver then sees "every sender gone" once the queue is drained

  // Queues the message unless the channel is full or its receiver is gone; `msg` is consumed
  // only when sent.
  SendOutcome try_send(protocol::HostMsg& msg);
  // Places left before the channel is full. Once the receiver is gone the queue is emptied,
  // so the next try_send is attempted and reports `closed`.
  std::size_t free_places() const;

 private:
  std::shared_ptr<CaptureChannelState> state_;
};

// What a non-blocking receive found.
struct Received {
  std::optional<protocol::HostMsg> msg;  // the oldest queued message, if any
  bool senders_gone = false;             // no message and none will come
};

// The outbound loop's end; movable, not copyable.
class CaptureReceiver {
 public:
  explicit CaptureReceiver(std::shared_ptr<CaptureChannelState> state);
  CaptureReceiver(CaptureReceiver&&) noexcept;
  CaptureReceiver& operator=(CaptureReceiver&&) noexcept;
  ~CaptureReceiver();  // later sends report `closed`

  Received try_receive();
  // True when try_receive would find a message or the senders' end; consumes nothing.
  bool ready() const;

  // The next message; nothing once every sender is gone and the queue is empty (or when the
  // wait is cancelled).
  boost::asio::awaitable<std::optional<protocol::HostMsg>> receive();

  // Completes when a message or the senders' end may be there (spurious wake-ups happen; call
  // try_receive). Consumes nothing, so it is safe to race with a timer or cancellation.
  boost::asio::awaitable<void> wait_ready();

  std::size_t size() const;
  CaptureChannelGauge gauge() const;

 private:
  std::shared_ptr<CaptureChannelState> state_;
};

struct CaptureChannel {
  CaptureSender sender;
  CaptureReceiver receiver;
};

// `executor` is where the receiver awaits.
CaptureChannel make_capture_channel(boost::asio::any_io_executor executor,
                                    std::size_t capacity = kCaptureChannelCapacity);

}  // namespace zr::session
