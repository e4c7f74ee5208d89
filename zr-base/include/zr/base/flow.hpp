#pragma once
// Flows: tasks on the shared multi-threaded runtime whose waits race branches against each
// other (`a || b`, a parallel group). The branches of one race hand cancellation to each other
// through Asio's cancellation state, which is safe only when they never run at the same time,
// that is on one strand. So a flow is started only through spawn_flow, which gives it a strand
// of its own; whatever the flow spawns on its own executor (`co_await this_coro::executor`)
// shares that strand, and so does every race inside it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr {

// Starts `flow` on a new strand of `runtime`; `token` as for co_spawn (detached, use_future,
// a completion handler, …).
template <typename T, typename CompletionToken>
auto spawn_flow(const boost::asio::any_io_executor& runtime, boost::asio::awaitable<T> flow,
                CompletionToken&& token) {
  return boost::asio::co_spawn(boost::asio::make_strand(runtime), std::move(flow),
                               std::forward<CompletionToken>(token));
}

// Runs `flow` on a strand of its own and resumes the caller with its result, for an operation
// with a race inside that any task may call, wherever that task runs. Cancelling the caller
// reaches the flow through its strand.
template <typename T>
boost::asio::awaitable<T> await_flow(boost::asio::awaitable<T> flow) {
  const boost::asio::any_io_executor runtime = co_await boost::asio::this_coro::executor;
  co_return co_await spawn_flow(runtime, std::move(flow), boost::asio::use_awaitable);
}

}  // namespace zr
