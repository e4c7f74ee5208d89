/*
 * Takes one page message through parsing, permission and execution. A command name with a dot is
 * checked against the capabilities and run as a framework operation; one without goes to the
 * application's invoke handler, for local pages only. Both paths answer through a Responder, whose
 * function checks the JSON and posts the reply to the main queue.
 */
#include "seam_router.hpp"

#include <exception>
#include <memory>

#include "app_core.hpp"
#include "framework_log.hpp"
#include "framework_ops.hpp"
#include "seam_message.hpp"

namespace zr::framework::detail {
namespace {

using ReplyFn = std::function<void(std::string)>;

// The reply goes back through the main queue, whichever thread answers. An answer that is not
// one JSON value would break the page's message, so it becomes an error. A debug line as each
// reply leaves tells when a window's page got its answers.
std::shared_ptr<Responder> make_responder(AppCore& core, const std::string& label, std::uint64_t id, ReplyFn reply) {
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  // Held weakly, so a command that keeps its responder for long does not keep the queue alive;
  // once the queue is gone, the answer is dropped.
  std::weak_ptr<MainQueue> queue = core.queue();
  return std::make_shared<Responder>([queue, shared_reply, label, id](bool ok, std::string json_text) {
    if (!is_json_text(json_text)) {
      framework_log()->error("resposta de comando que não é JSON descartada: {:.80}", json_text);
      ok = false;
      json_text = json_string("resposta inválida do programa");
    }
    auto target = queue.lock();
    if (!target) return;
    // Posted even when the answer comes from the main thread, so the reply never runs inside the
    // call that produced it. A closed queue refuses the task and the page gets nothing.
    target->post([shared_reply, label, id, text = reply_message(id, ok, json_text)]() mutable {
      (*shared_reply)(std::move(text));
      framework_log()->debug("janela {}: resposta {} enviada", label, id);
    });
  });
}

void run_command(AppCore& core, CommandCall call) {
  // The name and responder are kept apart from call, so the paths below do not depend on what the
  // handler leaves in it.
  const std::string name = call.name;
  std::shared_ptr<Responder> responder = call.responder;
  bool handled = false;
  if (const InvokeHandler& handler = core.invoke_handler()) {
    try {
      handled = handler(core.handle(), call);
    } catch (const std::exception& e) {
      framework_log()->error("o comando {} falhou: {}", name, e.what());
      // The page learns only that the command failed; the exception's text stays in the log. If
      // the handler had already answered before throwing, the responder ignores this second
      // answer.
      responder->reject_text("falha interna no comando " + name);
      return;
    } catch (...) {
      framework_log()->error("o comando {} falhou", name);
      responder->reject_text("falha interna no comando " + name);
      return;
    }
  }
  // A handler that returns true may answer later from its own copy of the responder; if the last
  // copy goes unanswered, the Responder's destructor rejects the call.
  if (!handled) responder->reject_text(unknown_command_text(name));
}

}  // namespace

std::string refused_operation_text(std::string_view operation) {
  return "operação não permitida: " + std::string(operation);
}

std::string unknown_command_text(std::string_view command) {
  return "comando desconhecido: " + std::string(command);
}

void route_page_message(AppCore& core, const std::string& label, bool local_origin, std::string text,
                        std::function<void(std::string reply_text)> reply) {
  auto request = parse_page_request(text);
  if (!request) {
    const PageRequestFault& fault = request.error();
    // Without an id the page could not match a reply to its call, so the fault is only logged.
    if (!fault.id) {
      framework_log()->warn("mensagem da janela {} descartada: {}", label, fault.reason);
      return;
    }
    make_responder(core, label, *fault.id, std::move(reply))->reject_text(fault.reason);
    return;
  }
  PageRequest& call = request.value();
  auto responder = make_responder(core, label, call.id, std::move(reply));

  if (call.cmd.find('.') != std::string::npos) {
    if (!core.context().capabilities.allows(call.cmd, label, local_origin)) {
      responder->reject_text(refused_operation_text(call.cmd));
      return;
    }
    run_framework_operation(core, label, call.cmd, call.args, *responder);
    return;
  }
  // The application's commands are for our own pages only.
  if (!local_origin) {
    responder->reject_text(refused_operation_text(call.cmd));
    return;
  }
  run_command(core, CommandCall{std::move(call.cmd), std::move(call.args), label, std::move(responder)});
}

}  // namespace zr::framework::detail
