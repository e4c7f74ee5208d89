/*
 * Turns a host and port into endpoints, giving up after a time limit. An address is converted
 * directly; a name goes to the resolver, whose handler posts its answer into a channel while the
 * coroutine waits on that channel and a timer together.
 */
#include "name_lookup.hpp"

#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zr::framework::updater::detail {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Endpoints = std::vector<tcp::endpoint>;
using Answer = asio::experimental::concurrent_channel<void(boost::system::error_code, Endpoints)>;
// Errors come back as values, not exceptions. The `||` below waits for a first success, and an
// exception would not count as one: a failed lookup would then be reported only when the timer ran
// out.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<Result<Endpoints>> look_up(std::string host, bool host_is_ip, std::uint16_t port,
                                           std::chrono::milliseconds limit) {
  if (host_is_ip) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) co_return fail("endereço inválido: " + host);
    co_return Endpoints{tcp::endpoint(address, port)};
  }
  auto executor = co_await asio::this_coro::executor;
  // The lookup answers into a channel that both sides hold; whoever is late drops it.
  auto answer = std::make_shared<Answer>(executor, 1);
  // The handler holds the resolver as well, because destroying it when the coroutine returns would
  // cancel the pending lookup.
  auto resolver = std::make_shared<tcp::resolver>(executor);
  resolver->async_resolve(host, std::to_string(port),
                          [answer, resolver](boost::system::error_code ec, tcp::resolver::results_type results) {
                            Endpoints list;
                            for (const auto& entry : results) list.push_back(entry.endpoint());
                            // With room for one message, try_send needs no receiver waiting at
                            // that moment.
                            answer->try_send(ec, std::move(list));
                          });
  asio::steady_timer timer(executor, limit);
  // The first to finish cancels the other; index 0 is the answer, index 1 the timer.
  auto outcome = co_await (answer->async_receive(kTuple) || timer.async_wait(kTuple));
  if (outcome.index() == 1) co_return fail("tempo esgotado ao procurar " + host);
  auto& [ec, endpoints] = std::get<0>(outcome);
  if (ec) co_return fail("não foi possível encontrar " + host, ec.message());
  if (endpoints.empty()) co_return fail("não foi possível encontrar " + host);
  co_return std::move(endpoints);
}

}  // namespace zr::framework::updater::detail
