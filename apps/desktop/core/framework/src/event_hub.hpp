#pragma once
// Which window's page listens to which event. Main thread only: the seam changes it, emit reads
// it there, a new document or a destroyed window clears a window's names.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zr::framework::detail {

class EventHub {
 public:
  void listen(const std::string& label, const std::string& event) { by_window_[label].insert(event); }
  void unlisten(const std::string& label, const std::string& event);
  void drop_window(const std::string& label) { by_window_.erase(label); }
  bool listens(const std::string& label, const std::string& event) const;
  // The windows that listen to `event`, in label order.
  std::vector<std::string> listeners(const std::string& event) const;
  void clear() { by_window_.clear(); }

 private:
  std::map<std::string, std::set<std::string>> by_window_;
};

// {"event":<name>,"payload":<payload>}: what the page's seam receives for an event.
std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace zr::framework::detail
