#pragma once
// The headless windows: plain records, changed by the backend's window operations on the main
// thread and read by the server's connections on the runtime's threads, hence the lock.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework::headless {

struct WindowRecord {
  WindowInfo info;
  std::string page;  // the bundle path the window shows ("index.html")
};

// What a focus change did, so the backend can report it: the window that lost the focus (if
// another one had it) and whether `label` gained it.
struct FocusChange {
  std::optional<std::string> unfocused;
  bool focused = false;
};

class WindowTable {
 public:
  // Fails when the label is empty or already taken.
  Status add(const WindowConfig& config);
  // False when there was no such window.
  bool remove(const std::string& label);

  // Hiding also drops the focus; true when the window had it.
  bool set_visible(const std::string& label, bool visible);
  void set_minimized(const std::string& label, bool minimized);
  FocusChange focus(const std::string& label);
  void set_title(const std::string& label, const std::string& title);
  void set_fullscreen(const std::string& label, bool on);

  std::optional<WindowRecord> find(const std::string& label) const;
  // In the order the windows were made.
  std::vector<WindowInfo> list() const;
  std::vector<std::string> labels() const;

 private:
  WindowRecord* find_locked(const std::string& label);
  mutable std::mutex mutex_;
  std::vector<WindowRecord> windows_;
};

// The /windows answer: [{"label", "title", "visible", "minimized", "fullscreen", "focused"}, ...].
std::string windows_json(const std::vector<WindowInfo>& windows);

}  // namespace zr::framework::headless
