#include <memory>

#include "app_core.hpp"
#include "zr/framework/app.hpp"

namespace zr::framework {

struct Builder::Parts {
  std::unique_ptr<detail::StateRegistry> state = std::make_unique<detail::StateRegistry>();
  std::vector<std::shared_ptr<Plugin>> plugins;
  AppHooks hooks;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// The plug-in is already managed state under `type` (see plugin()); here it joins the order.
void Builder::add_plugin(std::type_index, std::shared_ptr<Plugin> plugin) { parts_->plugins.push_back(std::move(plugin)); }

void Builder::add_state(std::type_index type, std::shared_ptr<void> value) { parts_->state->add(type, std::move(value)); }

Builder& Builder::on_window_event(WindowEventHook hook) {
  parts_->hooks.window_event = std::move(hook);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->hooks.setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->hooks.invoke = std::move(handler);
  return *this;
}

Builder& Builder::on_exit(ExitHook hook) {
  parts_->hooks.exit.push_back(std::move(hook));
  return *this;
}

Result<App> Builder::build(ApplicationContext context, std::unique_ptr<detail::Backend> backend,
                           std::vector<std::string> args) {
  if (!parts_) return fail("o construtor do aplicativo já foi usado");
  std::unique_ptr<Parts> parts = std::move(parts_);
  auto core = std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(args), std::move(parts->state),
                                        std::move(parts->plugins), std::move(parts->hooks));
  if (Status started = core->start(); !started) {
    core->abandon();
    return fail(started.error());
  }
  return App(std::move(core));
}

}  // namespace zr::framework
