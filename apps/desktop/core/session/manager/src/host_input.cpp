#include "host_input.hpp"

#include <algorithm>
#include <limits>

#include "zr/capture/key_codes.hpp"
#include "zr/session/manager/host_session.hpp"

namespace zr::session {

namespace viewer = protocol::viewer;

void HeldInput::note_key(std::uint16_t vk, bool extended, bool down) {
  if (down) {
    keys_.emplace(vk, extended);
  } else {
    keys_.erase({vk, extended});
  }
}

void HeldInput::note_button(std::uint8_t button, bool down) {
  if (down) {
    buttons_.insert(button);
  } else {
    buttons_.erase(button);
  }
}

void HeldInput::release_all(capture::InputInjector& injector) {
  for (const std::uint8_t button : buttons_) injector.inject_mouse_button(button, false, position_.first, position_.second);
  buttons_.clear();
  for (const auto& [vk, extended] : keys_) injector.inject_key(vk, extended, false);
  keys_.clear();
}

namespace {

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool monitor_listed(const HostInputContext& context, std::uint32_t id) {
  return std::any_of(context.monitors.begin(), context.monitors.end(),
                     [id](const protocol::MonitorInfo& m) { return m.id == id; });
}

}  // namespace

std::pair<std::int32_t, std::int32_t> desktop_position(const HostInputContext& context, std::int32_t x,
                                                       std::int32_t y) {
  const std::uint32_t current = context.control->monitor.load();
  for (const auto& monitor : context.monitors) {
    if (monitor.id == current) return {saturating_add(x, monitor.x), saturating_add(y, monitor.y)};
  }
  return {x, y};
}

InputOutcome handle_viewer_msg(const protocol::ViewerMsg& msg, HostInputContext& context) {
  const bool input_allowed = context.permissions.control_input && context.injector != nullptr;
  return std::visit(
      [&](const auto& m) -> InputOutcome {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, viewer::MouseMove>) {
          if (input_allowed) {
            const auto [x, y] = desktop_position(context, m.x, m.y);
            context.injector->inject_mouse_move(x, y);
            if (context.held) context.held->note_position(x, y);
          }
        } else if constexpr (std::is_same_v<M, viewer::MouseButton>) {
          if (input_allowed) {
            const auto [x, y] = desktop_position(context, m.x, m.y);
            context.injector->inject_mouse_button(m.button, m.down, x, y);
            if (context.held) {
              context.held->note_position(x, y);
              context.held->note_button(m.button, m.down);
            }
          }
        } else if constexpr (std::is_same_v<M, viewer::Wheel>) {
          if (input_allowed) {
            const auto [x, y] = desktop_position(context, m.x, m.y);
            context.injector->inject_wheel(m.dx, m.dy, x, y);
            if (context.held) context.held->note_position(x, y);
          }
        } else if constexpr (std::is_same_v<M, viewer::Key>) {
          if (input_allowed) {
            const capture::VirtualKey key = capture::key_code_to_vk(m.code);
            if (key.kind != capture::KeyKind::Unknown) {
              const bool extended = key.kind == capture::KeyKind::Extended;
              context.injector->inject_key(key.vk, extended, m.down);
              if (context.held) context.held->note_key(key.vk, extended, m.down);
            }
          }
        } else if constexpr (std::is_same_v<M, viewer::Clipboard>) {
          // Over-long texts are dropped inside; a text applied here is not sent back.
          if (context.permissions.clipboard_text && context.last_clipboard) {
            apply_clipboard_text(context.clipboard, *context.last_clipboard, m.text);
          }
        } else if constexpr (std::is_same_v<M, viewer::SwitchMonitor>) {
          if (monitor_listed(context, m.id)) {
            context.control->monitor.store(m.id);
            context.control->keyframe.store(true);
          }
        } else if constexpr (std::is_same_v<M, viewer::Keyframe>) {
          context.control->keyframe.store(true);
        } else if constexpr (std::is_same_v<M, viewer::Quality>) {
          context.control->quality.store(bounded_quality(m.value));
        } else if constexpr (std::is_same_v<M, viewer::End>) {
          return InputOutcome::end;
        }
        // Auth after authentication: ignored.
        return InputOutcome::go_on;
      },
      msg);
}

}  // namespace zr::session
