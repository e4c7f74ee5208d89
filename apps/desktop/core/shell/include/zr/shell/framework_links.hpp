#pragma once
// The core's window host and event sink over the framework. Both keep the application only
// weakly: the application owns the core (through its state), so a strong handle here would keep
// both alive for ever.
#include <memory>

#include "zr/base/event_sink.hpp"
#include "zr/framework/app.hpp"
#include "zr/session/manager/window_host.hpp"

namespace zr::shell {

class FrameworkWindows : public session::WindowHost {
 public:
  explicit FrameworkWindows(const framework::AppHandle& app) : app_(app.core()) {}
  // A window of the viewer's size with our page; the framework's error when it cannot be made.
  Status open_viewer_window(const session::ViewerWindowSpec& spec) override;
  void present_main_window() override;

 private:
  std::weak_ptr<framework::AppCore> app_;
};

class FrameworkEvents : public EventSink {
 public:
  explicit FrameworkEvents(const framework::AppHandle& app) : app_(app.core()) {}
  void emit(std::string_view event, std::string payload_json) override;

 private:
  std::weak_ptr<framework::AppCore> app_;
};

// The settings of a viewer window as the framework takes them.
framework::WindowConfig viewer_window_config(const session::ViewerWindowSpec& spec);

}  // namespace zr::shell
