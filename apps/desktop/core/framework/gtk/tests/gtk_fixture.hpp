#pragma once
// The fixture of the backend's window tests: one private Xvfb for the test process, a fresh web
// data folder per test, a started backend with a fake host, and helpers that run the GLib loop
// until something happened (always bounded).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/result.hpp"  // before GTK's X11 headers, which define Status

#include <webkit2/webkit2.h>

#include "fake_host.hpp"
#include "page_probe.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/framework/detail/backend.hpp"

namespace zr::framework::gtk::test {

// Runs the default main context until `done` holds or `limit` has passed; says whether it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Runs the default main context for a while (for "nothing happens" checks, after a barrier).
void pump_for(std::chrono::milliseconds span);

inline constexpr std::uint32_t kScreenWidth = 1280;
inline constexpr std::uint32_t kScreenHeight = 800;

// The test process's display and a fresh folder for the test.
class GtkDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path data_dir_;
};

class GtkBackendTest : public GtkDisplayTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A started backend over `data_dir` (the test's folder by default).
  void start_backend(const std::filesystem::path& data_dir);
  void stop_backend();

  static WindowConfig window_config(const std::string& label, const std::string& page = "index.html");
  // Opens the window and waits until its page's module script has run.
  void open_loaded(const WindowConfig& config);
  void wait_page_ready(const std::string& label);
  // The window's web view, found by the window's role (the label).
  WebKitWebView* view(const std::string& label) const;
  GtkWindow* gtk_window(const std::string& label) const;
  PageResult run_js(const std::string& label, const std::string& body);

  ApplicationContext context_;
  FakeHost host_;
  std::unique_ptr<detail::Backend> backend_;
};

}  // namespace zr::framework::gtk::test
