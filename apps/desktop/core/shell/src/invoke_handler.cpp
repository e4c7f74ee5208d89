#include "zr/shell/invoke_handler.hpp"

#include "zr/framework/plugins.hpp"
#include "zr/shell/core/dispatcher.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell {
namespace {

// Start at log-in through the framework's plug-in.
class PluginAutostart : public Autostart {
 public:
  explicit PluginAutostart(std::shared_ptr<framework::AutostartPlugin> plugin) : plugin_(std::move(plugin)) {}
  Status enable() override { return plugin_->enable(); }
  Status disable() override { return plugin_->disable(); }
  Result<bool> is_enabled() override { return plugin_->is_enabled(); }

 private:
  std::shared_ptr<framework::AutostartPlugin> plugin_;
};

class FrameworkHost : public CommandHost {
 public:
  explicit FrameworkHost(framework::AppHandle app) : app_(std::move(app)) {}

  Result<std::shared_ptr<AppState>, std::string> app_state() override {
    auto state = app_.try_state<AppState>();
    if (!state) return refuse(state.error().describe());
    return std::move(state).value();
  }
  AppControl app_control() override {
    AppControl control;
    control.exit = [app = app_](int code) { app.exit(code); };
    if (auto plugin = app_.try_state<framework::AutostartPlugin>()) {
      control.autostart = std::make_shared<PluginAutostart>(std::move(plugin).value());
    }
    return control;
  }
  void run_update_command(Command command, AnswerFn answer) override {
    update::run_update_command(app_, command == Command::install_update, std::move(answer));
  }

 private:
  framework::AppHandle app_;
};

}  // namespace

bool invoke_handler(framework::AppHandle app, framework::CommandCall& call) {
  FrameworkHost host(app);
  std::shared_ptr<framework::Responder> responder = call.responder;
  return dispatch(host, call.name, call.args, [responder](Answer answer) {
    if (answer) {
      responder->resolve(std::move(answer).value());
    } else {
      responder->reject(error_json(answer.error()));
    }
  });
}

}  // namespace zr::shell
