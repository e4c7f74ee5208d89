#pragma once
// The handle through which the rest of the program reaches the signal connection task: a
// bounded command queue (64), the shared connection status and the shared connection settings.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <nlohmann/json.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/signal/client_msg.hpp"
#include "zr/protocol/signal/server_msg.hpp"
#include "zr/signal/server_status.hpp"
#include "zr/signal/timings.hpp"

namespace zr::signal {

using LookupResult = protocol::server::LookupResult;
// A lookup's answer: the server's record, or a Portuguese error text.
using LookupReply = Result<LookupResult, std::string>;

inline constexpr std::size_t kCommandQueueCapacity = 64;

using LookupReplyChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<LookupReply>)>;

// The sending side of a lookup's one-shot reply slot. Dropping it unanswered tells the waiting
// caller that the lookup was cancelled.
class LookupReplySlot {
 public:
  LookupReplySlot() = default;
  explicit LookupReplySlot(std::shared_ptr<LookupReplyChannel> channel) : channel_(std::move(channel)) {}
  LookupReplySlot(LookupReplySlot&&) noexcept = default;
  LookupReplySlot& operator=(LookupReplySlot&& other) noexcept;
  ~LookupReplySlot();

  // Delivers the reply; a caller that has gone is skipped silently.
  void send(LookupReply reply);

 private:
  std::shared_ptr<LookupReplyChannel> channel_;
};

namespace command {
struct Lookup {
  std::string device_id;
  LookupReplySlot reply;
};
struct Send {
  std::string to;
  nlohmann::json payload;
};
struct Wake {
  std::string device_id;
  std::string mac;
};
struct Reconnect {};
}  // namespace command

using SignalCommand = std::variant<command::Lookup, command::Send, command::Wake, command::Reconnect>;
using CommandChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, SignalCommand)>;

// A payload relayed by the server: the sender's device ID and the payload, unread.
struct RelayedPayload {
  std::string from;
  nlohmann::json payload;
};
// Unbounded in practice (its capacity is the largest size_t): the task never waits on it.
using RelayedPayloadChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, RelayedPayload)>;
std::shared_ptr<RelayedPayloadChannel> make_relayed_payload_channel(const boost::asio::any_io_executor& executor);

// Closes the command queue when the last handle goes, which lets the task end.
class CommandQueue {
 public:
  explicit CommandQueue(std::shared_ptr<CommandChannel> channel) : channel_(std::move(channel)) {}
  ~CommandQueue() { channel_->close(); }
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;
  CommandChannel& channel() { return *channel_; }

 private:
  std::shared_ptr<CommandChannel> channel_;
};

// Where the TLS trust roots come from: the system's (which honour SSL_CERT_FILE and
// SSL_CERT_DIR) unless a CA file is named.
struct TlsTrust {
  std::optional<std::string> ca_file;
};

struct SignalClientOptions {
  SignalTimings timings;
  TlsTrust trust;
  // Test seam: called as each connection attempt begins. What it throws takes the path of an
  // unexpected failure inside the task: logged, then the back-off step.
  std::function<void()> before_attempt;
};

// Copies share the queue, the status and the configuration.
struct SignalClient {
  std::shared_ptr<CommandQueue> tx;
  std::shared_ptr<SharedRecord<ServerStatus>> status;
  std::shared_ptr<SharedRecord<SignalConfig>> config;
  Millis lookup_timeout{8'000};
};

// Creates the queue, the status ("offline") and the configuration record, starts the
// connection task on `executor` and returns at once; the first attempt begins in the task.
// The task keeps trying for as long as a copy of the handle exists; once the last one is gone
// it closes its connection, the queue and `relayed`, and ends.
SignalClient start_signal_client(const boost::asio::any_io_executor& executor, std::shared_ptr<EventSink> events,
                                 crypto::Identity identity, SignalConfig config,
                                 std::shared_ptr<RelayedPayloadChannel> relayed, SignalClientOptions options = {});

// Queues the command, suspending while the queue is full; a closed queue is ignored.
boost::asio::awaitable<void> signal_send(SignalClient client, std::string to, nlohmann::json payload);
boost::asio::awaitable<void> signal_wake(SignalClient client, std::string device_id, std::string mac);
boost::asio::awaitable<void> signal_reconnect(SignalClient client);

// Asks the server about a device and waits for the answer (at most lookup_timeout once queued).
// Errors: "canal fechado", "o servidor não respondeu", "consulta cancelada",
// "sem conexão com o servidor".
boost::asio::awaitable<LookupReply> signal_lookup(SignalClient client, std::string device_id);

// A copy of the current status.
ServerStatus signal_status(SignalClient client);

// Shuts the client down for good: the command queue closes, so waiting and later commands fail
// ("canal fechado") or are dropped, and the task ends its connection and returns.
void signal_close(const SignalClient& client);

// One WebSocket text message holding the client message.
std::string encode_client_msg(const protocol::ClientMsg& msg);

}  // namespace zr::signal
