// The single-instance plug-in: the first start takes the instance folder's lock and serves later
// starts; a later start hands over its arguments and working directory, then asks to exit 0.
#include <glib.h>
#include <unistd.h>

#include <system_error>

#include "instance_claim.hpp"
#include "zr/base/log.hpp"
#include "zr/framework/plugins.hpp"

namespace zr::framework {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::single_instance";

std::string current_directory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

std::filesystem::path temp_root() {
  std::error_code error;
  auto path = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : path;
}

// The identifier names the application's data too; one instance per identifier and user.
std::string instance_name(const ApplicationContext& context) {
  return context.identifier.empty() ? context.product_name : context.identifier;
}

}  // namespace

struct SingleInstancePlugin::State {
  std::unique_ptr<single_instance::PrimaryInstance> primary;
};

SingleInstancePlugin::SingleInstancePlugin(Callback on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

Status SingleInstancePlugin::initialize(AppHandle app) {
  using namespace single_instance;
  const std::string name = instance_name(app.context());
  auto folder = instance_directory(std::getenv("XDG_RUNTIME_DIR"), temp_root(), ::getuid(), name);
  if (!folder) return fail(folder.error());
  auto paths = instance_paths(folder.value(), name);
  if (!paths) return fail(paths.error());

  ClaimOptions options;
  options.paths = paths.value();
  options.handover = Handover{current_directory(), app.args()};
  // Later starts are served by the loop the application is about to run.
  options.context = g_main_context_default();
  // Weakly: the application owns this plug-in.
  std::weak_ptr<AppCore> core = app.core();
  options.on_handover = [this, core](Handover handover) {
    if (core.expired() || !on_second_instance_) return;
    zr::log::get(kLogTarget)->info("outra inicialização entregou seus argumentos a esta instância");
    on_second_instance_(AppHandle(core.lock()), std::move(handover.args), std::move(handover.cwd));
  };
  auto claim = claim_instance(std::move(options));
  if (!claim) return fail(claim.error());

  if (std::holds_alternative<HandedOver>(claim.value())) {
    zr::log::get(kLogTarget)->info("outra instância já está em execução: argumentos entregues a ela");
    app.exit(0);
    return {};
  }
  state_ = std::make_unique<State>(State{std::move(std::get<0>(claim.value()))});
  return {};
}

void SingleInstancePlugin::shutdown() { state_.reset(); }

}  // namespace zr::framework
