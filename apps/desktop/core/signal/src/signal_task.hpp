#pragma once
// The one task that talks to the signal server (started by start_signal_client).
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/signal/signal_client.hpp"

namespace zr::signal::detail {

struct TaskContext {
  std::shared_ptr<EventSink> events;
  crypto::Identity identity;
  std::shared_ptr<SharedRecord<ServerStatus>> status;
  std::shared_ptr<SharedRecord<SignalConfig>> config;
  std::shared_ptr<CommandChannel> commands;
  std::shared_ptr<RelayedPayloadChannel> relayed;
  SignalClientOptions options;
};

// Runs as a flow (on a strand of its own) until the command queue is closed; closes the queue
// and the relayed-payload channel as it ends, whichever way it ends.
boost::asio::awaitable<void> signal_task(TaskContext context);

// The `alias` member of `register`: the configured alias when it holds at least one character
// that is not white space, sent untrimmed; none otherwise.
std::optional<std::string> registration_alias(const std::optional<std::string>& alias);

}  // namespace zr::signal::detail
