#include "zr/base/log.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell::update {

namespace asio = boost::asio;
namespace updater = framework::updater;

asio::awaitable<CommandAnswer> install_update(const UpdateEnvironment& env, UpdateState& state) {
  auto pending = co_await state.copy();
  if (!pending) co_return Failure<std::string>{std::string(kNothingPending)};
  // Where the new version would go is known before anything is downloaded: a program that the
  // updater did not install is refused at once rather than after the download.
  auto layout = updater::locate_install(env.data_dir, env.running_program);
  if (!layout) co_return Failure<std::string>{layout.error().describe()};

  auto emit = env.emit;
  // A named callback: a temporary inside a co_await expression is destroyed twice by g++ 12.
  updater::ProgressFn progress = [emit](std::uint64_t received, std::optional<std::uint64_t> total) {
    if (emit) emit("update-progress", progress_json(received, total));
  };
  auto file = co_await updater::download(env.executor, *pending, layout->versions_dir, std::move(progress));
  if (!file) co_return Failure<std::string>{file.error().describe()};
  if (auto verified = updater::verify(*pending, *file); !verified) {
    co_return Failure<std::string>{verified.error().describe()};
  }
  auto program = updater::install_release(*layout, pending->version, *file, pending->options.unpack);
  if (!program) co_return Failure<std::string>{program.error().describe()};

  log::get(log::kUpdate)->info("atualização instalada: {} -> {}", pending->current, pending->version);
  if (env.installed) env.installed();
  if (emit) emit("update-installed", "null");
  if (env.restart) env.restart(*program, restart_arguments(env.args));
  co_return std::string("null");
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const std::string& arg : args) {
    if (arg != "--minimized") kept.push_back(arg);
  }
  return kept;
}

}  // namespace zr::shell::update
