#include "zr/shell/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "zr/base/log.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/asset_bundle.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/shell/build_context.hpp"
#include "zr/shell/environment.hpp"
#include "zr/shell/invoke_handler.hpp"
#include "zr/shell/main_window.hpp"
#include "zr/shell/setup.hpp"
#include "zr/shell/update/update_state.hpp"
#include "zr/shell/window_system.hpp"

namespace zr::shell {

Result<std::optional<ListenAddress>, std::string> headless_option(const std::vector<std::string>& args) {
  const auto it = std::find(args.begin(), args.end(), "--headless");
  if (it == args.end()) return std::optional<ListenAddress>{};
  const std::string usage = "uso: zavel-remote --headless 127.0.0.1:PORTA";
  if (it + 1 == args.end()) return Failure<std::string>{usage};
  const std::string& value = *(it + 1);
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return Failure<std::string>{usage};
  const std::string digits = value.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return Failure<std::string>{usage};
  }
  const unsigned long port = std::stoul(digits);
  if (port > 65535) return Failure<std::string>{usage};
  return std::optional<ListenAddress>{ListenAddress{value.substr(0, colon), static_cast<std::uint16_t>(port)}};
}

framework::Builder program_builder(const SetupEnvironment& environment) {
  framework::Builder builder;
  if (!environment.data_dir) add_single_instance(builder);
  builder.plugin(std::make_shared<framework::UpdaterPlugin>());
  builder.plugin(std::make_shared<framework::ProcessPlugin>());
  builder.plugin(
      std::make_shared<framework::AutostartPlugin>(std::vector<std::string>{std::string(kMinimizedArgument)}));
  builder.manage(std::make_shared<update::UpdateState>());
  builder.on_window_event(on_main_window_event);
  builder.setup([environment](framework::AppHandle app) { return setup(std::move(app), environment); });
  builder.invoke_handler(invoke_handler);
  builder.on_exit(stop_core);
  return builder;
}

int run(int argc, char** argv, ContextBuild build_config) {
  // 1. Log output, before anything logs.
  log::init(log::Setup{log::Output::standard_output, log::Colour::always});
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  auto headless = headless_option(args);
  if (!headless) {
    std::fprintf(stderr, "%s\n", headless.error().c_str());
    return 2;
  }
  // 2. The data directory's override.
  SetupEnvironment environment = SetupEnvironment::from_process();

  // 3.–11. The framework, its plug-ins in order, the managed state and the hooks.
  framework::Builder builder = program_builder(environment);

  // 12. The built-in configuration, on a thread with a large stack.
  if (!build_config) build_config = [] { return build_context(framework::embedded_assets()); };
  auto context = build_on_context_thread(std::move(build_config));
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().message.c_str());
    return context.error().thread_not_started ? 1 : kContextFailureExitCode;
  }

  // 13. The window system, the application, its loop.
  auto backend = make_window_system(*headless, environment);
  if (!backend) {
    std::fprintf(stderr, "falha ao iniciar o Zavel Remote: %s\n", backend.error().describe().c_str());
    return 1;
  }
  auto app = builder.build(std::move(context).value(), std::move(backend).value(), args);
  if (!app) {
    std::fprintf(stderr, "falha ao iniciar o Zavel Remote: %s\n", app.error().describe().c_str());
    return 1;
  }
  return app->run();
}

}  // namespace zr::shell
