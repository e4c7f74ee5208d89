/*
 * Carries out window operations by editing a table in the shared FakeRecord, which the test reads
 * from its own thread. Most calls first go through note(), which locks the record, logs the call
 * and unlocks; the method then locks again for its own change. The mutex is not recursive, so
 * note() must not be called while it is held. The host kept by start() is the way back into the
 * framework, for window events and for page messages from the tests.
 */
#include "fake_backend.hpp"

#include <glib.h>

namespace zr::framework::testing {

// Copied under the lock, so the test can go through the result while the main thread keeps adding
// calls.
std::vector<std::string> FakeRecord::calls_copy() const {
  std::lock_guard lock(mutex);
  return calls;
}

std::vector<std::pair<std::string, std::string>> FakeRecord::posted_copy() const {
  std::lock_guard lock(mutex);
  return posted;
}

std::vector<std::string> FakeRecord::posted_to(const std::string& label) const {
  std::lock_guard lock(mutex);
  std::vector<std::string> texts;
  for (const auto& [to, text] : posted) {
    if (to == label) texts.push_back(text);
  }
  return texts;
}

void FakeBackend::note(std::string call) const {
  std::lock_guard lock(record_->mutex);
  // The thread that owns GLib's default main context counts as the main thread. A call from
  // elsewhere is counted and still carried out, so a test can check the total at the end.
  if (!g_main_context_is_owner(g_main_context_default())) ++record_->off_main_thread_calls;
  record_->calls.push_back(std::move(call));
}

Status FakeBackend::start(detail::BackendHost& host, const ApplicationContext&) {
  note("start");
  std::lock_guard lock(record_->mutex);
  if (record_->fail_start) return fail("sem tela");
  record_->host = &host;
  return {};
}

Status FakeBackend::create_window(const WindowConfig& config) {
  note("create " + config.label);
  std::lock_guard lock(record_->mutex);
  // The call is noted before either refusal, so the log holds attempts as well as windows made.
  if (config.label == record_->fail_window) return fail("a janela não pôde ser feita");
  if (record_->windows.contains(config.label)) return fail("rótulo em uso");
  record_->windows[config.label] = WindowInfo{config.label, config.title, config.visible};
  return {};
}

void FakeBackend::close_window(const std::string& label) {
  note("close " + label);
  {
    // The lock ends with this block, before the host is told: a host that called back into the
    // backend would otherwise block on the same mutex.
    std::lock_guard lock(record_->mutex);
    // Closing an unknown or already closed window is logged but sends no Destroyed event.
    if (record_->windows.erase(label) == 0) return;
  }
  WindowEvent destroyed{label, WindowEvent::Kind::Destroyed};
  record_->host->on_window_event(destroyed);
}

void FakeBackend::show(const std::string& label) {
  note("show " + label);
  std::lock_guard lock(record_->mutex);
  // The label must be in the table already, here and in the setters below: operator[] would add a
  // missing one, and labels() would then list it.
  record_->windows[label].visible = true;
}

void FakeBackend::hide(const std::string& label) {
  note("hide " + label);
  std::lock_guard lock(record_->mutex);
  record_->windows[label].visible = false;
}

void FakeBackend::minimize(const std::string& label) {
  note("minimize " + label);
  std::lock_guard lock(record_->mutex);
  record_->windows[label].minimized = true;
}

void FakeBackend::unminimize(const std::string& label) {
  note("unminimize " + label);
  std::lock_guard lock(record_->mutex);
  record_->windows[label].minimized = false;
}

void FakeBackend::focus(const std::string& label) {
  note("focus " + label);
  std::lock_guard lock(record_->mutex);
  record_->windows[label].focused = true;
}

void FakeBackend::set_title(const std::string& label, const std::string& title) {
  note("title " + label + " " + title);
  std::lock_guard lock(record_->mutex);
  record_->windows[label].title = title;
}

void FakeBackend::set_fullscreen(const std::string& label, bool on) {
  note(std::string("fullscreen ") + label + (on ? " on" : " off"));
  std::lock_guard lock(record_->mutex);
  record_->windows[label].fullscreen = on;
}

Result<WindowInfo> FakeBackend::info(const std::string& label) const {
  note("info " + label);
  std::lock_guard lock(record_->mutex);
  auto it = record_->windows.find(label);
  // Looked up with find, so asking about a missing window leaves the table unchanged.
  if (it == record_->windows.end()) return fail("janela não encontrada: " + label);
  return it->second;
}

std::vector<std::string> FakeBackend::labels() const {
  std::lock_guard lock(record_->mutex);
  // The thread check is repeated here because note() would lock the mutex again and add a log
  // entry.
  if (!g_main_context_is_owner(g_main_context_default())) ++record_->off_main_thread_calls;
  std::vector<std::string> labels;
  for (const auto& [label, info] : record_->windows) labels.push_back(label);
  return labels;
}

void FakeBackend::post_to_page(const std::string& label, const std::string& text) {
  std::lock_guard lock(record_->mutex);
  if (!g_main_context_is_owner(g_main_context_default())) ++record_->off_main_thread_calls;
  // The window table is not consulted, so a text sent to a closed window shows up in the record
  // too.
  record_->posted.emplace_back(label, text);
}

Status FakeBackend::create_tray(const TrayConfig& config, TrayHandlers) {
  note("tray " + config.id);
  return {};
}

bool FakeBackend::tray_shown() const {
  std::lock_guard lock(record_->mutex);
  return record_->tray_shown;
}

// Shown or not is known at once here.
void FakeBackend::when_tray_settled(std::chrono::milliseconds, std::function<void(bool)> done) { done(tray_shown()); }

void FakeBackend::stop() {
  note("stop");
  std::lock_guard lock(record_->mutex);
  record_->stopped = true;
  // The windows go without Destroyed events, unlike in close_window.
  record_->windows.clear();
}

}  // namespace zr::framework::testing
