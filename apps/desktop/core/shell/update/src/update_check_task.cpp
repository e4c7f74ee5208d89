#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/base/log.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell::update {

namespace asio = boost::asio;

Sleep steady_sleep() {
  return [](std::chrono::milliseconds delay) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    auto waited = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return !std::get<0>(waited);
  };
}

asio::awaitable<void> update_check_task(UpdateEnvironment env, std::shared_ptr<UpdateState> state,
                                        UpdateTimings timings, Sleep sleep) {
  if (!co_await sleep(timings.first)) co_return;
  for (;;) {
    auto result = co_await check_for_update(env, *state);
    if (!result) log::get(log::kUpdate)->warn("verificação de atualização: {}", result.error());
    // Counted from the end of the check: a slow check delays the next one.
    if (!co_await sleep(timings.interval)) co_return;
  }
}

}  // namespace zr::shell::update
