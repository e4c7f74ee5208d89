#pragma once
// The framework operations a page may call once the capability list has allowed them. Each one
// acts on the calling window and answers through the responder before it returns.
//
//   app.name / app.version / app.identifier                     → text
//   event.listen / event.unlisten {event}                       → null
//   event.emit {event, payload?} / event.emit_to {target, event, payload?}  → null
//   process.exit {code?} / process.restart                      → null, then the loop ends
//   window.close / window.set_focus                             → null
//   window.set_title {title} / window.set_fullscreen {value}    → null
//   window.is_fullscreen / is_visible / is_minimized / is_focused → boolean
//   window.title → text; window.list → the labels of all windows
//
// Any other granted operation answers "sem suporte nesta plataforma".
#include <string>

#include <nlohmann/json.hpp>

#include "zr/framework/command.hpp"

namespace zr::framework {
class AppCore;
}

namespace zr::framework::detail {

void run_framework_operation(AppCore& core, const std::string& label, const std::string& operation,
                             const nlohmann::json& args, Responder& responder);

}  // namespace zr::framework::detail
