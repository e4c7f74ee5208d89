#pragma once
// Windows that open without a window system: the labels of the viewer windows asked for.
#include <mutex>
#include <string>
#include <vector>

#include "zr/session/manager/window_host.hpp"

namespace zr::shell::testing {

class RecordedWindows : public session::WindowHost {
 public:
  Status open_viewer_window(const session::ViewerWindowSpec& spec) override {
    std::lock_guard lock(mutex);
    opened.push_back(spec.label);
    return {};
  }
  void present_main_window() override {}
  std::mutex mutex;
  std::vector<std::string> opened;
};

}  // namespace zr::shell::testing
