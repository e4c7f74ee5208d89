#include "zr/signal/signal_client.hpp"

#include <cstdlib>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "signal_task.hpp"
#include "zr/base/flow.hpp"

namespace zr::signal {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Waits up to `limit` for a queued lookup's answer (always set; optional for co_spawn).
asio::awaitable<std::optional<LookupReply>> wait_for_answer(std::shared_ptr<LookupReplyChannel> reply, Millis limit) {
  using asio::experimental::make_parallel_group;
  using asio::experimental::wait_for_one;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto outcome_order = co_await make_parallel_group(reply->async_receive(asio::deferred), timer.async_wait(asio::deferred))
          .async_wait(wait_for_one(), asio::use_awaitable);
  auto& [order, reply_ec, answer, timer_ec] = outcome_order;
  if (!reply_ec && answer) co_return std::move(*answer);
  // An answer that arrived together with the end of the wait still wins.
  std::optional<LookupReply> late;
  reply->try_receive([&](error_code ec, std::optional<LookupReply> value) {
    if (!ec) late = std::move(value);
  });
  if (late) co_return std::move(*late);
  if (reply_ec == asio::experimental::error::channel_closed) co_return Failure<std::string>{"consulta cancelada"};
  co_return Failure<std::string>{"o servidor não respondeu"};
}

asio::awaitable<void> queue(const SignalClient& client, SignalCommand command) {
  // A closed queue means the task is gone; these commands are not acknowledged anyway.
  co_await client.tx->channel().async_send(error_code{}, std::move(command), kTuple);
}

}  // namespace

LookupReplySlot& LookupReplySlot::operator=(LookupReplySlot&& other) noexcept {
  if (this != &other) {
    if (channel_) channel_->close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

LookupReplySlot::~LookupReplySlot() {
  if (channel_) channel_->close();
}

void LookupReplySlot::send(LookupReply reply) {
  if (!channel_) return;
  channel_->try_send(error_code{}, std::optional<LookupReply>(std::move(reply)));
  channel_.reset();  // answered: dropping the slot now cancels nothing
}

std::shared_ptr<RelayedPayloadChannel> make_relayed_payload_channel(const asio::any_io_executor& executor) {
  return std::make_shared<RelayedPayloadChannel>(executor, std::numeric_limits<std::size_t>::max());
}

SignalClient start_signal_client(const asio::any_io_executor& executor, std::shared_ptr<EventSink> events,
                                 crypto::Identity identity, SignalConfig config,
                                 std::shared_ptr<RelayedPayloadChannel> relayed, SignalClientOptions options) {
  auto commands = std::make_shared<CommandChannel>(executor, kCommandQueueCapacity);
  SignalClient client{std::make_shared<CommandQueue>(commands),
                      std::make_shared<SharedRecord<ServerStatus>>(ServerStatus{}),
                      std::make_shared<SharedRecord<SignalConfig>>(std::move(config)), options.timings.lookup_timeout};
  detail::TaskContext context{std::move(events), std::move(identity), client.status, client.config,
                              std::move(commands), std::move(relayed), std::move(options)};
  spawn_flow(executor, detail::signal_task(std::move(context)), asio::detached);
  return client;
}

// Each command is a named local before it is awaited on: g++ 12 mishandles temporaries that
// live across a co_await.
asio::awaitable<void> signal_send(SignalClient client, std::string to, nlohmann::json payload) {
  SignalCommand command = command::Send{std::move(to), std::move(payload)};
  co_await queue(client, std::move(command));
}

asio::awaitable<void> signal_wake(SignalClient client, std::string device_id, std::string mac) {
  SignalCommand command = command::Wake{std::move(device_id), std::move(mac)};
  co_await queue(client, std::move(command));
}

asio::awaitable<void> signal_reconnect(SignalClient client) {
  SignalCommand command = command::Reconnect{};
  co_await queue(client, std::move(command));
}

asio::awaitable<LookupReply> signal_lookup(SignalClient client, std::string device_id) {
  auto executor = co_await asio::this_coro::executor;
  auto reply = std::make_shared<LookupReplyChannel>(executor, 1);
  SignalCommand command = command::Lookup{std::move(device_id), LookupReplySlot(reply)};
  auto outcome_queue_ec = co_await client.tx->channel().async_send(error_code{}, std::move(command), kTuple);
  auto& [queue_ec] = outcome_queue_ec;
  if (queue_ec) co_return Failure<std::string>{"canal fechado"};
  // The wait races the answer against the limit: a flow of its own, whatever the caller runs on.
  std::optional<LookupReply> answer = co_await await_flow(wait_for_answer(std::move(reply), client.lookup_timeout));
  co_return std::move(*answer);
}

ServerStatus signal_status(SignalClient client) { return client.status->get(); }

void signal_close(const SignalClient& client) { client.tx->channel().close(); }

std::string encode_client_msg(const protocol::ClientMsg& msg) {
  std::string out;
  out.reserve(128);
  protocol::client_msg_write_json(msg, out);
  return out;
}

}  // namespace zr::signal
