#include "zr/base/log.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell::update {

namespace asio = boost::asio;
using framework::updater::Updater;

asio::awaitable<Result<std::optional<UpdateInfo>, std::string>> check_for_update(const UpdateEnvironment& env,
                                                                                 UpdateState& state) {
  auto updater = Updater::create(env.settings, env.current_version, env.options);
  if (!updater) co_return Failure<std::string>{updater.error().describe()};
  auto found = co_await updater->check(env.executor);
  if (!found) co_return Failure<std::string>{found.error().describe()};
  if (!found->has_value()) co_return std::optional<UpdateInfo>{};

  const UpdateInfo info = update_info_of(**found);
  log::get(log::kUpdate)->info("atualização disponível: {} -> {}", info.current, info.version);
  co_await state.store(std::move(**found));
  if (env.emit) env.emit("update-available", update_info_json(info));
  co_return std::optional<UpdateInfo>(info);
}

asio::awaitable<CommandAnswer> check_update(const UpdateEnvironment& env, UpdateState& state) {
  auto result = co_await check_for_update(env, state);
  if (!result) co_return Failure<std::string>{result.error()};
  if (!result->has_value()) co_return std::string("null");
  co_return update_info_json(**result);
}

}  // namespace zr::shell::update
