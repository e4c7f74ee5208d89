/*
 * Records what the backend reports and answers page messages, through the test's `answer` hook if
 * one is set and otherwise with JSON replies built here. A message is stored before it is
 * answered, so a hook already finds it in `messages`. Window events are stored and then handed to
 * `on_event`.
 */
#include "fake_host.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zr::framework::gtk::test {
namespace {

void answer_like_the_core(const PageMessage& message, FakeHost::Reply reply, std::vector<FakeHost::Reply>& held) {
  // With exceptions off, broken text gives a discarded value. No id can be read from it, so the
  // error goes out with id 0.
  const nlohmann::json request = nlohmann::json::parse(message.text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    reply(R"({"id":0,"ok":false,"error":"pedido inválido"})");
    return;
  }
  const nlohmann::json id = request.value("id", nlohmann::json());
  const std::string cmd = request.value("cmd", "");
  nlohmann::json out = {{"id", id}, {"ok", true}};
  if (cmd == "echo") {
    out["value"] = request.value("args", nlohmann::json::object());
  } else if (cmd == "event.listen" || cmd == "event.unlisten") {
    out["value"] = nullptr;
  } else if (cmd == "hold") {
    // The moved reply outlives this call, so a test can answer later. Returning here matters: the
    // reply call at the end would otherwise use a moved-from function.
    held.push_back(std::move(reply));
    return;
  } else if (cmd == "drop") {
    return;
  } else {
    out["ok"] = false;
    out["error"] = "comando desconhecido: " + cmd;
  }
  reply(out.dump());
}

}  // namespace

void FakeHost::on_page_message(const std::string& label, bool local_origin, std::string text, Reply reply) {
  messages.push_back(PageMessage{label, local_origin, std::move(text)});
  if (answer) {
    answer(messages.back(), std::move(reply));
  } else {
    answer_like_the_core(messages.back(), std::move(reply), held);
  }
}

void FakeHost::on_window_event(WindowEvent& event) {
  // The close is prevented before the event is copied into the record and before the test's hook
  // sees it.
  if (event.kind == WindowEvent::Kind::CloseRequested && prevent_close) event.prevent_close();
  events.push_back(event);
  if (on_event) on_event(event);
}

std::size_t FakeHost::count(WindowEvent::Kind kind, const std::string& label) const {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const WindowEvent& event) {
    return event.kind == kind && event.label == label;
  }));
}

}  // namespace zr::framework::gtk::test
