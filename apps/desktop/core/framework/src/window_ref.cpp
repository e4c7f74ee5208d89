#include "app_core.hpp"
#include "zr/framework/app.hpp"

namespace zr::framework {
namespace {

// Queued to the main thread in call order; nothing happens for a window that has gone.
void on_window(const std::shared_ptr<AppCore>& core, const std::string& label,
               std::function<void(detail::Backend&, const std::string&)> action) {
  core->on_main([core, label, action = std::move(action)] {
    if (core->has_window(label)) action(*core->backend(), label);
  });
}

}  // namespace

void WindowRef::show() const { on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.show(l); }); }

void WindowRef::hide() const { on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.hide(l); }); }

void WindowRef::minimize() const {
  on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.minimize(l); });
}

void WindowRef::unminimize() const {
  on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.unminimize(l); });
}

void WindowRef::set_focus() const {
  on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.focus(l); });
}

void WindowRef::close() const {
  on_window(core_, label_, [](detail::Backend& b, const std::string& l) { b.close_window(l); });
}

void WindowRef::set_title(std::string title) const {
  on_window(core_, label_, [title = std::move(title)](detail::Backend& b, const std::string& l) { b.set_title(l, title); });
}

void WindowRef::set_fullscreen(bool on) const {
  on_window(core_, label_, [on](detail::Backend& b, const std::string& l) { b.set_fullscreen(l, on); });
}

Result<WindowInfo> WindowRef::info() const {
  return core_->call<WindowInfo>([core = core_, label = label_]() -> Result<WindowInfo> {
    if (!core->has_window(label)) return fail("janela não encontrada: " + label);
    return core->backend()->info(label);
  });
}

}  // namespace zr::framework
