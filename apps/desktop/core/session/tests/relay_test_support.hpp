#pragma once
// Small helpers for the relay tests: running coroutines to completion with a time bound, and
// a connected loopback socket pair.
#include <chrono>
#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace zr::session::test {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Runs every given coroutine on `io` until all finished (or `bound` passed) and returns their
// results. A result that never came is a test failure and an empty optional.
template <typename... T>
std::tuple<std::optional<T>...> run_all(asio::io_context& io, std::chrono::milliseconds bound,
                                        asio::awaitable<T>... ops) {
  std::tuple<std::optional<T>...> results;
  auto spawn = [&]<std::size_t... I>(std::index_sequence<I...>, auto&... op) {
    (asio::co_spawn(io,
                    [&slot = std::get<I>(results), o = std::move(op)]() mutable -> asio::awaitable<void> {
                      slot.emplace(co_await std::move(o));
                    },
                    asio::detached),
     ...);
  };
  spawn(std::index_sequence_for<T...>{}, ops...);
  io.restart();
  io.run_for(bound);
  const bool all_done = std::apply([](auto&... slot) { return (slot.has_value() && ...); }, results);
  EXPECT_TRUE(all_done) << "a coroutine did not finish in time";
  return results;
}

template <typename T>
std::optional<T> run_one(asio::io_context& io, asio::awaitable<T> op, std::chrono::milliseconds bound = 10s) {
  return std::get<0>(run_all(io, bound, std::move(op)));
}

struct SocketPair {
  tcp::socket ours;
  tcp::socket theirs;
};

inline SocketPair loopback_pair(asio::io_context& io) {
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket ours(io);
  ours.connect(acceptor.local_endpoint());
  tcp::socket theirs = acceptor.accept();
  return {std::move(ours), std::move(theirs)};
}

}  // namespace zr::session::test
