#pragma once
// The application core's side as the backend's tests see it: records every report and answers
// seam requests the way the core's message format does.
#include <functional>
#include <string>
#include <vector>

#include "zr/framework/detail/backend.hpp"

namespace zr::framework::gtk::test {

struct PageMessage {
  std::string label;
  bool local_origin = false;
  std::string text;
};

class FakeHost : public detail::BackendHost {
 public:
  using Reply = std::function<void(std::string)>;
  // Decides the answer to one request; the default answers "echo" with its arguments,
  // "event.listen"/"event.unlisten" with null, "hold" not at all (the reply is kept in `held`),
  // "drop" by dropping the reply, and anything else with an error.
  std::function<void(const PageMessage&, Reply)> answer;
  // Runs after each window event is recorded.
  std::function<void(const WindowEvent&)> on_event;

  void on_page_message(const std::string& label, bool local_origin, std::string text, Reply reply) override;
  void on_page_loaded(const std::string& label) override { loaded.push_back(label); }
  void on_window_event(WindowEvent& event) override;
  AppHandle handle() override { return AppHandle(nullptr); }

  std::vector<PageMessage> messages;
  std::vector<std::string> loaded;
  std::vector<WindowEvent> events;
  std::vector<Reply> held;
  bool prevent_close = false;

  std::size_t count(WindowEvent::Kind kind, const std::string& label) const;
};

}  // namespace zr::framework::gtk::test
