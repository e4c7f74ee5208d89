#include "zr/shell/core/dispatcher.hpp"

#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "zr/base/log.hpp"
#include "zr/shell/commands/arguments.hpp"
#include "zr/shell/commands/local_commands.hpp"
#include "zr/shell/core/auto_connect.hpp"
#include "zr/shell/core/task_commands.hpp"

namespace zr::shell {
namespace {

namespace asio = boost::asio;

inline constexpr std::string_view kStopping = "o aplicativo está encerrando";

// Hands the answer on once; a second answer would be a fault of ours, and is dropped.
AnswerFn once(AnswerFn answer) {
  auto slot = std::make_shared<AnswerFn>(std::move(answer));
  return [slot](Answer a) {
    if (!*slot) {
      log::get(kLogTarget)->error("segunda resposta de um comando descartada");
      return;
    }
    auto fn = std::exchange(*slot, nullptr);
    fn(std::move(a));
  };
}

std::string internal_failure(const CommandSpec& spec) { return "falha interna no comando " + std::string(spec.name); }

asio::awaitable<void> task_body(const CommandSpec& spec, nlohmann::json args, std::shared_ptr<AppState> state,
                                AnswerFn answer) {
  auto read = read_arguments(spec, args);
  if (!read) {
    answer(answer_error(read.error()));
    co_return;
  }
  Answer result = co_await run_task_command(spec, std::move(read).value(), std::move(state));
  answer(std::move(result));
}

void run_task(const CommandSpec& spec, nlohmann::json args, std::shared_ptr<AppState> state, AnswerFn answer) {
  if (state && state->core->stopping()) return answer(answer_error(std::string(kStopping)));
  // Each task on a strand of its own: its waits may race branches. The answer's copies share
  // one slot, so the body's answer and a failure's cannot both go out.
  auto strand = asio::make_strand(state->core->executor());
  asio::co_spawn(strand, task_body(spec, std::move(args), state, answer),
                 [&spec, answer](std::exception_ptr error) {
                   if (!error) return;
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::exception& e) {
                     log::get(kLogTarget)->error("o comando {} falhou: {}", spec.name, e.what());
                   } catch (...) {
                     log::get(kLogTarget)->error("o comando {} falhou", spec.name);
                   }
                   answer(answer_error(internal_failure(spec)));
                 });
}

}  // namespace

bool dispatch(CommandHost& host, std::string_view name, const nlohmann::json& args, AnswerFn answer_fn) {
  const CommandSpec* found = find_command(name);
  if (!found) return false;
  const CommandSpec& spec = *found;
  AnswerFn answer = once(std::move(answer_fn));

  if (spec.command == Command::check_update || spec.command == Command::install_update) {
    host.run_update_command(spec.command, std::move(answer));
    return true;
  }
  std::shared_ptr<AppState> state;
  if (spec.needs_state) {
    auto registered = host.app_state();
    if (!registered) {
      answer(answer_error(registered.error()));
      return true;
    }
    state = std::move(registered).value();
  }
  if (spec.runs_on == RunsOn::task) {
    run_task(spec, args, std::move(state), std::move(answer));
    return true;
  }
  auto read = read_arguments(spec, args);
  if (!read) {
    answer(answer_error(read.error()));
    return true;
  }
  answer(run_main_thread_command(spec, *read, state ? &state->local : nullptr, host.app_control()));
  return true;
}

}  // namespace zr::shell
