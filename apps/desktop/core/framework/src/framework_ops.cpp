#include "framework_ops.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "app_core.hpp"
#include "seam_message.hpp"
#include "seam_router.hpp"

namespace zr::framework::detail {
namespace {

struct OpCall {
  AppCore& core;
  const std::string& label;
  const nlohmann::json& args;
  Responder& responder;

  // A text argument, or nothing after rejecting the call.
  std::optional<std::string> text(const char* key) const {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
    responder.reject_text(std::string("argumento inválido: ") + key);
    return std::nullopt;
  }
  std::optional<bool> boolean(const char* key) const {
    auto it = args.find(key);
    if (it != args.end() && it->is_boolean()) return it->get<bool>();
    responder.reject_text(std::string("argumento inválido: ") + key);
    return std::nullopt;
  }
  // The payload of an event: null when left out.
  std::string payload() const {
    auto it = args.find("payload");
    return it == args.end() ? "null" : it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void done() const { responder.resolve("null"); }
};

using Operation = void (*)(const OpCall&);

void answer_info(const OpCall& call, bool WindowInfo::*field) {
  Result<WindowInfo> info = call.core.backend() ? call.core.backend()->info(call.label)
                                                : Result<WindowInfo>(fail(Error{kAppEnded}));
  if (!info) return call.responder.reject_text(info.error().message);
  call.responder.resolve(info.value().*field ? "true" : "false");
}

void with_backend(const OpCall& call, const std::function<void(Backend&)>& action) {
  Backend* backend = call.core.backend();
  if (backend == nullptr || !call.core.has_window(call.label)) {
    return call.responder.reject_text("janela não encontrada: " + call.label);
  }
  action(*backend);
  call.done();
}

const std::map<std::string, Operation, std::less<>>& operations() {
  static const std::map<std::string, Operation, std::less<>> table = {
      {"app.name", [](const OpCall& c) { c.responder.resolve(json_string(c.core.context().product_name)); }},
      {"app.version", [](const OpCall& c) { c.responder.resolve(json_string(c.core.context().version)); }},
      {"app.identifier", [](const OpCall& c) { c.responder.resolve(json_string(c.core.context().identifier)); }},

      {"event.listen",
       [](const OpCall& c) {
         if (auto event = c.text("event")) {
           c.core.events().listen(c.label, *event);
           c.done();
         }
       }},
      {"event.unlisten",
       [](const OpCall& c) {
         if (auto event = c.text("event")) {
           c.core.events().unlisten(c.label, *event);
           c.done();
         }
       }},
      {"event.emit",
       [](const OpCall& c) {
         if (auto event = c.text("event")) {
           c.core.emit(*event, c.payload(), std::nullopt);
           c.done();
         }
       }},
      {"event.emit_to",
       [](const OpCall& c) {
         auto target = c.text("target");
         if (!target) return;
         if (auto event = c.text("event")) {
           c.core.emit(*event, c.payload(), *target);
           c.done();
         }
       }},

      {"process.exit",
       [](const OpCall& c) {
         int code = 0;
         if (auto it = c.args.find("code"); it != c.args.end()) {
           if (!it->is_number_integer() || it->get<std::int64_t>() < std::numeric_limits<int>::min() ||
               it->get<std::int64_t>() > std::numeric_limits<int>::max()) {
             return c.responder.reject_text("argumento inválido: code");
           }
           code = static_cast<int>(it->get<std::int64_t>());
         }
         c.done();  // the answer is queued before the loop's end
         c.core.request_exit(code);
       }},
      {"process.restart",
       [](const OpCall& c) {
         c.done();
         c.core.request_restart(std::nullopt, std::nullopt);
       }},

      {"window.close",
       [](const OpCall& c) {
         if (!c.core.has_window(c.label)) return c.responder.reject_text("janela não encontrada: " + c.label);
         c.done();
         // After the answer, so the page still gets it.
         c.core.post([core = c.core.shared_from_this(), label = c.label] { core->request_close(label); });
       }},
      {"window.set_focus", [](const OpCall& c) { with_backend(c, [&](Backend& b) { b.focus(c.label); }); }},
      {"window.set_title",
       [](const OpCall& c) {
         if (auto title = c.text("title")) with_backend(c, [&](Backend& b) { b.set_title(c.label, *title); });
       }},
      {"window.set_fullscreen",
       [](const OpCall& c) {
         if (auto on = c.boolean("value")) with_backend(c, [&](Backend& b) { b.set_fullscreen(c.label, *on); });
       }},
      {"window.is_fullscreen", [](const OpCall& c) { answer_info(c, &WindowInfo::fullscreen); }},
      {"window.is_visible", [](const OpCall& c) { answer_info(c, &WindowInfo::visible); }},
      {"window.is_minimized", [](const OpCall& c) { answer_info(c, &WindowInfo::minimized); }},
      {"window.is_focused", [](const OpCall& c) { answer_info(c, &WindowInfo::focused); }},
      {"window.title",
       [](const OpCall& c) {
         Result<WindowInfo> info = c.core.backend() ? c.core.backend()->info(c.label)
                                                    : Result<WindowInfo>(fail(Error{kAppEnded}));
         if (!info) return c.responder.reject_text(info.error().message);
         c.responder.resolve(json_string(info.value().title));
       }},
      {"window.list",
       [](const OpCall& c) {
         std::string list = "[";
         if (Backend* backend = c.core.backend()) {
           for (const std::string& label : backend->labels()) {
             if (list.size() > 1) list += ',';
             list += json_string(label);
           }
         }
         c.responder.resolve(list + "]");
       }},
  };
  return table;
}

}  // namespace

void run_framework_operation(AppCore& core, const std::string& label, const std::string& operation,
                             const nlohmann::json& args, Responder& responder) {
  const auto& table = operations();
  auto it = table.find(operation);
  if (it == table.end()) return responder.reject_text(kUnsupported);
  it->second(OpCall{core, label, args, responder});
}

}  // namespace zr::framework::detail
