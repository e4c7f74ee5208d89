/*
 * Holds the state of the windows as records in the order they were added, guarded by one mutex.
 * Readers get copies, so they can use them without the lock while other threads change the table.
 * Changes look up their record by label and, apart from add(), leave the table as it is when the
 * label is unknown. The results of focus() and set_visible() tell the caller which focus changes
 * took place.
 */
#include "window_table.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zr::framework::headless {

Status WindowTable::add(const WindowConfig& config) {
  if (config.label.empty()) return fail("uma janela precisa de um rótulo");
  std::lock_guard lock(mutex_);
  // Lookup and insertion share one hold of the lock, so two threads adding the same label cannot
  // both succeed.
  if (find_locked(config.label)) return fail("já existe uma janela com o rótulo " + config.label);
  WindowRecord record;
  record.info.label = config.label;
  record.info.title = config.title;
  record.info.visible = config.visible;
  record.page = config.page;
  windows_.push_back(std::move(record));
  return {};
}

bool WindowTable::remove(const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const WindowRecord& w) { return w.info.label == label; });
  if (it == windows_.end()) return false;
  windows_.erase(it);
  return true;
}

// True only when hiding took the focus away: hiding a focused window gives true, hiding it again
// or showing it gives false. No other window receives the focus.
bool WindowTable::set_visible(const std::string& label, bool visible) {
  std::lock_guard lock(mutex_);
  WindowRecord* w = find_locked(label);
  if (!w) return false;
  w->info.visible = visible;
  const bool lost_focus = !visible && w->info.focused;
  if (!visible) w->info.focused = false;
  return lost_focus;
}

void WindowTable::set_minimized(const std::string& label, bool minimized) {
  std::lock_guard lock(mutex_);
  if (WindowRecord* w = find_locked(label)) w->info.minimized = minimized;
}

// Clears the old focus before setting the new one. With "main" focused, focus("chat") returns
// unfocused = "main" and focused = true; a second call finds nothing to do and returns an
// untouched FocusChange, as does an unknown label.
FocusChange WindowTable::focus(const std::string& label) {
  std::lock_guard lock(mutex_);
  FocusChange change;
  WindowRecord* target = find_locked(label);
  if (!target || target->info.focused) return change;
  for (WindowRecord& w : windows_) {
    if (w.info.focused) {
      w.info.focused = false;
      change.unfocused = w.info.label;
    }
  }
  target->info.focused = true;
  change.focused = true;
  return change;
}

void WindowTable::set_title(const std::string& label, const std::string& title) {
  std::lock_guard lock(mutex_);
  if (WindowRecord* w = find_locked(label)) w->info.title = title;
}

void WindowTable::set_fullscreen(const std::string& label, bool on) {
  std::lock_guard lock(mutex_);
  if (WindowRecord* w = find_locked(label)) w->info.fullscreen = on;
}

// Searches by itself because find_locked() is not const, and returns a copy taken under the lock.
std::optional<WindowRecord> WindowTable::find(const std::string& label) const {
  std::lock_guard lock(mutex_);
  for (const WindowRecord& w : windows_) {
    if (w.info.label == label) return w;
  }
  return std::nullopt;
}

std::vector<WindowInfo> WindowTable::list() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowInfo> out;
  out.reserve(windows_.size());
  for (const WindowRecord& w : windows_) out.push_back(w.info);
  return out;
}

std::vector<std::string> WindowTable::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(windows_.size());
  for (const WindowRecord& w : windows_) out.push_back(w.info.label);
  return out;
}

// The caller must hold mutex_. The pointer leads into windows_, so it must not be kept after the
// lock is released or the list grows or shrinks.
WindowRecord* WindowTable::find_locked(const std::string& label) {
  for (WindowRecord& w : windows_) {
    if (w.info.label == label) return &w;
  }
  return nullptr;
}

std::string windows_json(const std::vector<WindowInfo>& windows) {
  // Starting as an array makes an empty table "[]" rather than "null"; the ordered type keeps the
  // keys in the order written here.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const WindowInfo& w : windows) {
    list.push_back({{"label", w.label},
                    {"title", w.title},
                    {"visible", w.visible},
                    {"minimized", w.minimized},
                    {"fullscreen", w.fullscreen},
                    {"focused", w.focused}});
  }
  // A title is the program's text but may hold any bytes; never let dump() throw on them.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zr::framework::headless
