/*
 * Runs the application's windows, their shared web context and the tray icon on GTK. start()
 * prepares GTK, picks the compositing mode and creates the web context, and has to succeed before
 * a window or tray can be made. Windows are kept by label; commands look them up there, and a
 * destroyed window leaves the map before the host is told. stop() removes the tray, closes the
 * windows and then drops the web context, waiting for WebKit's processes in between.
 */
#include "zr/framework/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "default_icon.hpp"
#include "gl_renderer.hpp"
#include "gtk_log.hpp"
#include "web_context.hpp"
#include "web_helpers.hpp"
#include "web_window.hpp"
#include "zr/framework/detail/seam_sources.hpp"
#include "zr/framework/tray/tray_icon.hpp"

namespace zr::framework::gtk {
namespace {

// Applies separately to each of the two waits in stop().
constexpr std::chrono::milliseconds kHelpersEndLimit{2000};
constexpr std::string_view kTransportFile = "transport_gtk.js";

// The machine's compositing mode, and the line that says why.
Compositing choose_compositing(std::optional<Compositing> forced) {
  // A forced mode skips the GL probe altogether.
  if (forced) {
    logger()->info("composição das janelas: {} (forçada)", compositing_name(*forced));
    return *forced;
  }
  // The probe gets the name of GDK's own display, so it asks about the one the windows will open
  // on.
  GdkDisplay* display = gdk_display_get_default();
  const char* name = display ? gdk_display_get_name(display) : nullptr;
  const Result<std::string> renderer = probe_gl_renderer(name ? name : "");
  // A failed probe is passed on as no renderer, which selects software, as a name like "llvmpipe
  // (LLVM 15.0.6, 256 bits)" does.
  const Compositing mode = compositing_for_renderer(renderer ? std::optional(renderer.value()) : std::nullopt);
  if (renderer) {
    logger()->info("composição das janelas: {} (renderizador GL: {})", compositing_name(mode), renderer.value());
  } else {
    logger()->info("composição das janelas: {} ({})", compositing_name(mode), renderer.error().describe());
  }
  return mode;
}

class GtkBackend final : public detail::Backend {
 public:
  GtkBackend(std::filesystem::path web_data_dir, std::optional<Compositing> forced_compositing)
      : web_data_dir_(std::move(web_data_dir)), forced_compositing_(forced_compositing) {}
  ~GtkBackend() override {
    // Without stop(): the host may be gone already, so the windows go without reports.
    windows_.clear();
  }

  Status start(detail::BackendHost& host, const ApplicationContext& context) override {
    // An engaged web_ marks the backend as started. It is set only after the steps that can fail,
    // so a failed start leaves create_window refusing and start() may be tried again.
    if (web_) return fail("o sistema de janelas já foi iniciado");
    const std::optional<std::string_view> transport = detail::seam_source(kTransportFile);
    if (!transport) return fail("script da ponte da página ausente do programa", std::string(kTransportFile));
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = std::getenv("DISPLAY");
      return fail("não foi possível abrir a tela gráfica",
                  display && *display ? std::string("DISPLAY=") + display : "DISPLAY não definido");
    }
    if (context.default_icon) {
      if (Status icon = set_default_icon(*context.default_icon); !icon) {
        logger()->warn("{}; as janelas seguem sem ícone", icon.error().describe());
      }
    }
    // Needs gtk_init_check to have run, since it asks GDK for the default display.
    compositing_ = choose_compositing(forced_compositing_);
    Result<WebContext> web = WebContext::create(web_data_dir_, context.assets, context.asset_headers);
    if (!web) return fail(web.error());
    web_.emplace(std::move(web.value()));
    transport_ = *transport;
    host_ = &host;
    return {};
  }

  Status create_window(const WindowConfig& config) override {
    if (!web_) return fail("o sistema de janelas não foi iniciado");
    if (config.label.empty()) return fail("uma janela precisa de um rótulo");
    if (windows_.count(config.label) != 0) return fail("já existe uma janela com o rótulo \"" + config.label + "\"");
    WindowConfig made = config;
    // Accelerated only if both agree: a window asking for it on a machine set to software gets
    // false, and one that declines it stays false on either.
    made.accelerated_compositing = config.accelerated_compositing && compositing_ == Compositing::accelerated;
    windows_.emplace(config.label, WebWindow::open(made, web_->get(), transport_, *host_,
                                                   [this](const std::string& label) { window_gone(label); }));
    return {};
  }

  void close_window(const std::string& label) override {
    if (WebWindow* window = find(label)) window->close();
  }
  void show(const std::string& label) override {
    if (WebWindow* window = find(label)) window->show();
  }
  void hide(const std::string& label) override {
    if (WebWindow* window = find(label)) window->hide();
  }
  void minimize(const std::string& label) override {
    if (WebWindow* window = find(label)) window->minimize();
  }
  void unminimize(const std::string& label) override {
    if (WebWindow* window = find(label)) window->unminimize();
  }
  void focus(const std::string& label) override {
    if (WebWindow* window = find(label)) window->focus();
  }
  void set_title(const std::string& label, const std::string& title) override {
    if (WebWindow* window = find(label)) window->set_title(title);
  }
  void set_fullscreen(const std::string& label, bool on) override {
    if (WebWindow* window = find(label)) window->set_fullscreen(on);
  }

  Result<WindowInfo> info(const std::string& label) const override {
    // Unlike the commands above, which ignore an unknown label, this reports it as an error.
    const auto found = windows_.find(label);
    if (found == windows_.end()) return fail("janela não encontrada: " + label);
    return found->second->info();
  }

  std::vector<std::string> labels() const override {
    std::vector<std::string> all;
    for (const auto& [label, window] : windows_) all.push_back(label);
    return all;
  }

  void post_to_page(const std::string& label, const std::string& text) override {
    if (WebWindow* window = find(label)) window->post(text);
  }

  // The notification-area icon (a desktop without one is not a failure: the tray logs it).
  Status create_tray(const TrayConfig& config, TrayHandlers handlers) override {
    if (!host_) return fail("o sistema de janelas não foi iniciado");
    // It goes before the new one is made, so if creation fails no icon is left.
    tray_.reset();  // a second icon replaces the first
    auto tray = tray::create_tray(config, std::move(handlers), host_->handle());
    if (!tray) return fail(tray.error());
    tray_ = std::move(tray.value());
    return {};
  }
  bool tray_shown() const override { return tray_ && tray_->shown(); }
  void when_tray_settled(std::chrono::milliseconds limit, std::function<void(bool)> done) override {
    // Without a tray the callback runs at once, inside this call.
    if (!tray_) return done(false);
    tray_->when_settled(limit, std::move(done));
  }

  void stop() override {
    tray_.reset();
    // A restart replaces this process at once, and a new backend may open the same data: both
    // must find what the pages stored written. So the page processes end first (their last
    // writes reach the network process), then the network process, which writes the stored
    // data as it ends. WebKit ends its helpers from the main context, which runs meanwhile.
    const std::vector<pid_t> pages = running_web_helpers(kPageProcess);
    // labels() returns a copy, so windows can leave the map while this loop runs.
    for (const std::string& label : labels()) close_window(label);
    // Never started or already stopped: there is no web context to end, and a repeated stop()
    // returns here.
    if (!web_) return;
    const bool pages_ended = wait_for_web_helpers(pages, kHelpersEndLimit);
    // Taken after the pages' wait but before the context goes, while the network process is still
    // there to be listed.
    const std::vector<pid_t> helpers = running_web_helpers(kAnyWebHelper);
    web_.reset();
    // If the pages outlast their limit the second wait is skipped, so the waiting ends after about
    // 2 s; otherwise the two waits can add up to about 4 s.
    if (!pages_ended || !wait_for_web_helpers(helpers, kHelpersEndLimit)) {
      logger()->warn("os processos auxiliares das páginas não terminaram em {} ms", kHelpersEndLimit.count());
    }
  }

 private:
  // Null for an unknown label, which turns a command into a no-op; the user may have closed the
  // window before the command came.
  WebWindow* find(const std::string& label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }

  // GTK destroyed the window (closed by us or by the user): it leaves the list before the host
  // hears of it, so the host sees the windows that remain.
  void window_gone(const std::string& label) {
    // The extracted node keeps the WebWindow alive until this function returns, so it outlasts the
    // host's callback although labels() no longer lists it. An empty node means the label has
    // already left, and nothing is reported.
    auto node = windows_.extract(label);
    if (node.empty()) return;
    WindowEvent event{label, WindowEvent::Kind::Destroyed};
    if (host_) host_->on_window_event(event);
  }

  std::filesystem::path web_data_dir_;
  std::optional<Compositing> forced_compositing_;
  // Holds a real choice only after start().
  Compositing compositing_ = Compositing::software;
  detail::BackendHost* host_ = nullptr;
  std::string_view transport_;  // built into the program
  // Declared before windows_: members are destroyed in reverse order, so the windows go before the
  // context they were opened with.
  std::optional<WebContext> web_;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  std::unique_ptr<tray::TrayIcon> tray_;
};

}  // namespace

std::unique_ptr<detail::Backend> make_backend(std::filesystem::path web_data_dir,
                                              std::optional<Compositing> forced_compositing) {
  return std::make_unique<GtkBackend>(std::move(web_data_dir), forced_compositing);
}

}  // namespace zr::framework::gtk
