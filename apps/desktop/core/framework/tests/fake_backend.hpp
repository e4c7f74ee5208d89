#pragma once
// A window system that only records: windows are entries in a table, pages are the messages
// posted to them. Every call checks that it came on the main thread. The record is shared, so
// a test still reads it after the backend has gone into the application.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zr/framework/detail/backend.hpp"

namespace zr::framework::testing {

struct FakeRecord {
  mutable std::mutex mutex;
  detail::BackendHost* host = nullptr;
  std::map<std::string, WindowInfo> windows;
  std::vector<std::string> calls;                                // "show main", "title main x", ...
  std::vector<std::pair<std::string, std::string>> posted;      // (label, text) sent to pages
  int off_main_thread_calls = 0;
  bool stopped = false;
  // Set before building to make the backend fail.
  bool fail_start = false;
  std::string fail_window;  // create_window of this label fails
  bool tray_shown = false;  // whether a notification area shows the icon

  std::vector<std::string> calls_copy() const;
  std::vector<std::pair<std::string, std::string>> posted_copy() const;
  std::vector<std::string> posted_to(const std::string& label) const;
};

class FakeBackend : public detail::Backend {
 public:
  explicit FakeBackend(std::shared_ptr<FakeRecord> record) : record_(std::move(record)) {}
  Status start(detail::BackendHost& host, const ApplicationContext& context) override;
  Status create_window(const WindowConfig& config) override;
  void close_window(const std::string& label) override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void minimize(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void focus(const std::string& label) override;
  void set_title(const std::string& label, const std::string& title) override;
  void set_fullscreen(const std::string& label, bool on) override;
  Result<WindowInfo> info(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  void post_to_page(const std::string& label, const std::string& text) override;
  Status create_tray(const TrayConfig& config, TrayHandlers handlers) override;
  bool tray_shown() const override;
  void when_tray_settled(std::chrono::milliseconds limit, std::function<void(bool)> done) override;
  void stop() override;

 private:
  void note(std::string call) const;
  std::shared_ptr<FakeRecord> record_;
};

}  // namespace zr::framework::testing
