#include "app_core.hpp"
#include "fatal.hpp"
#include "user_dirs.hpp"
#include "zr/framework/app.hpp"

namespace zr::framework {

std::shared_ptr<void> AppHandle::find_state(std::type_index type) const { return core_->state().find(type); }

void AppHandle::add_state(std::type_index type, std::shared_ptr<void> value) const {
  core_->state().add(type, std::move(value));
}

void AppHandle::missing_state(std::type_index type) {
  detail::fatal("estado não registrado: " + detail::type_name(type));
}

std::optional<WindowRef> AppHandle::window(std::string_view label) const {
  const std::string name(label);
  Result<bool> exists = core_->call<bool>([core = core_, name]() -> Result<bool> { return core->has_window(name); });
  if (!exists || !exists.value()) return std::nullopt;
  return WindowRef(core_, name);
}

std::vector<std::string> AppHandle::window_labels() const {
  using Labels = std::vector<std::string>;
  Result<Labels> labels = core_->call<Labels>([core = core_]() -> Result<Labels> {
    detail::Backend* backend = core->backend();
    return backend ? backend->labels() : Labels{};
  });
  return labels.value_or({});
}

Status AppHandle::open_window(WindowConfig config) const {
  return core_->call<void>([core = core_, config = std::move(config)]() -> Status {
    detail::Backend* backend = core->backend();
    if (!backend) return fail(detail::kAppEnded);
    if (config.label.empty()) return fail("rótulo de janela vazio");
    if (core->has_window(config.label)) return fail("já existe uma janela com o rótulo " + config.label);
    return backend->create_window(config);
  });
}

void AppHandle::emit(std::string_view event, std::string payload_json) const {
  core_->emit(event, std::move(payload_json), std::nullopt);
}

Status AppHandle::create_tray(TrayConfig config, TrayHandlers handlers) const {
  return core_->call<void>([core = core_, config = std::move(config), handlers = std::move(handlers)]() -> Status {
    detail::Backend* backend = core->backend();
    if (!backend) return fail(detail::kAppEnded);
    return backend->create_tray(config, handlers);
  });
}

bool AppHandle::tray_shown() const {
  auto shown = core_->call<bool>([core = core_]() -> Result<bool> {
    detail::Backend* backend = core->backend();
    return backend != nullptr && backend->tray_shown();
  });
  return shown && *shown;
}

void AppHandle::when_tray_settled(std::function<void(bool shown)> done, std::chrono::milliseconds limit) const {
  core_->on_main([core = core_, done = std::move(done), limit]() mutable {
    // Once the window system has stopped there is nothing left to decide.
    if (detail::Backend* backend = core->backend()) backend->when_tray_settled(limit, std::move(done));
  });
}

void AppHandle::exit(int code) const { core_->request_exit(code); }

void AppHandle::restart(std::optional<std::filesystem::path> program,
                        std::optional<std::vector<std::string>> args) const {
  core_->request_restart(std::move(program), std::move(args));
}

boost::asio::any_io_executor AppHandle::executor() const { return core_->runtime().executor(); }

void AppHandle::post_to_main(std::function<void()> work) const { core_->post(std::move(work)); }

bool AppHandle::on_main_thread() const { return core_->on_main_thread(); }

const ApplicationContext& AppHandle::context() const { return core_->context(); }

const std::vector<std::string>& AppHandle::args() const { return core_->args(); }

Result<std::filesystem::path> AppHandle::app_data_dir() const { return detail::data_dir_for(core_->context().identifier); }

Result<std::filesystem::path> AppHandle::user_config_dir() const { return detail::config_dir(); }

}  // namespace zr::framework
