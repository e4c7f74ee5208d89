#include "event_hub.hpp"

#include "zr/protocol/signal/json_text.hpp"

namespace zr::framework::detail {

void EventHub::unlisten(const std::string& label, const std::string& event) {
  auto it = by_window_.find(label);
  if (it == by_window_.end()) return;
  it->second.erase(event);
  if (it->second.empty()) by_window_.erase(it);
}

bool EventHub::listens(const std::string& label, const std::string& event) const {
  auto it = by_window_.find(label);
  return it != by_window_.end() && it->second.contains(event);
}

std::vector<std::string> EventHub::listeners(const std::string& event) const {
  std::vector<std::string> labels;
  for (const auto& [label, events] : by_window_) {
    if (events.contains(event)) labels.push_back(label);
  }
  return labels;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string text = "{\"event\":";
  zr::protocol::write_json_string(text, event);
  text += ",\"payload\":";
  text += payload_json;
  text += '}';
  return text;
}

}  // namespace zr::framework::detail
