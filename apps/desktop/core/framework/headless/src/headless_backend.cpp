// The headless backend: window records instead of windows, the loopback page server instead of
// web views, and headless-ui.json so a test can find and drive it.
#include "zr/framework/headless/headless_backend.hpp"

#include <atomic>
#include <utility>

#include "bundle_content.hpp"
#include "info_file.hpp"
#include "listen_address.hpp"
#include "page_server.hpp"
#include "window_table.hpp"
#include "zr/base/log.hpp"

namespace zr::framework::headless {
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::headless";
constexpr const char* kClosedText = R"({"closed":true})";

// Carries what the pages send onto the main thread, to the application core. Holds the core
// weakly: the core owns this backend, and the server's tasks may outlive both.
class HostLink final : public PageHost, public std::enable_shared_from_this<HostLink> {
 public:
  // The weak core pointer is taken here, while the host is surely alive; host_ itself is a plain
  // pointer and keeps nothing alive.
  explicit HostLink(detail::BackendHost& host) : host_(&host), core_(host.handle().core()) {}

  // The text and the reply are moved into the work because the call may return before the main
  // thread runs it; the lambda is mutable so that they can be moved out again.
  void page_message(const std::string& label, std::string text, std::function<void(std::string)> reply) override {
    to_main([label, text = std::move(text), reply = std::move(reply)](detail::BackendHost& host) mutable {
      host.on_page_message(label, true, std::move(text), std::move(reply));
    });
  }
  void page_connected(const std::string& label) override {
    to_main([label](detail::BackendHost& host) { host.on_page_loaded(label); });
  }
  // On the main thread, from a window operation, and at once: a Destroyed that came later could
  // be taken for the end of a new window that reuses the label.
  void window_event(const std::string& label, WindowEvent::Kind kind) {
    // Window operations can still come after stop() has detached the link; their events are
    // dropped here.
    if (detached_) return;
    WindowEvent event;
    event.label = label;
    event.kind = kind;
    host_->on_window_event(event);
  }
  // After this (on the main thread) nothing more reaches the host.
  void detach() { detached_ = true; }

 private:
  template <typename Work>
  void to_main(Work work) {
    // Once the core is gone or the link is detached the work is dropped, and a page message's
    // reply is then destroyed without being called.
    auto core = core_.lock();
    if (!core || detached_) return;
    // The posted work holds the link itself, so detached_ and host_ can still be read if the
    // backend has let go of the link meanwhile.
    AppHandle(std::move(core)).post_to_main([self = shared_from_this(), work = std::move(work)]() mutable {
      // Checked a second time because stop() may detach the link between the posting and the run;
      // without it, work already queued would still reach the host.
      if (!self->detached_) work(*self->host_);
    });
  }

  detail::BackendHost* host_;
  std::weak_ptr<AppCore> core_;
  // Atomic because detach() sets it on the main thread while the server's tasks may be reading it
  // in to_main().
  std::atomic<bool> detached_{false};
};

class HeadlessBackend final : public detail::Backend {
 public:
  HeadlessBackend(std::string address, std::uint16_t port, std::filesystem::path info_dir)
      : address_(std::move(address)), port_(port), info_dir_(std::move(info_dir)) {}
  ~HeadlessBackend() override { stop(); }

  // The server starts before the file is written because the base URL, with the port really bound,
  // and the token exist only then. If the write fails, the server is stopped again and server_
  // stays empty, so a later stop() does not touch the file.
  Status start(detail::BackendHost& host, const ApplicationContext& context) override {
    auto address = parse_loopback_address(address_);
    if (!address) return fail(address.error());
    link_ = std::make_shared<HostLink>(host);
    auto content = std::make_shared<BundleContent>(context.assets, context.asset_headers);
    auto server = PageServer::start(host.handle().executor(), *address, port_, windows_, std::move(content), link_);
    if (!server) return fail(server.error());

    std::string info = info_file_text((*server)->secrets().base, (*server)->secrets().token);
    if (Status written = write_secret_file(info_dir_, kInfoFileName, info); !written) {
      (*server)->stop();
      return written;
    }
    // Set only once the file is in place: from here on a non-empty server_ means that stop() has a
    // server to end and a file to remove.
    server_ = std::move(*server);
    info_text_ = std::move(info);
    log::get(kLogTarget)->info("interface sem janelas em {} (token em {})", server_->secrets().base,
                               (info_dir_ / kInfoFileName).string());
    return {};
  }

  Status create_window(const WindowConfig& config) override { return windows_->add(config); }

  // The record goes first, so the label is already free when the core hears of Destroyed, and a
  // second close of the same label ends at the first line without another event. The page gets its
  // closing text before the event is raised.
  void close_window(const std::string& label) override {
    if (!windows_->remove(label)) return;
    if (server_) server_->close_page(label, kClosedText);
    if (link_) link_->window_event(label, WindowEvent::Kind::Destroyed);
  }

  void show(const std::string& label) override { windows_->set_visible(label, true); }
  void hide(const std::string& label) override {
    // The window is hidden even when there is no link yet; Unfocused is raised only if
    // set_visible() returns true.
    if (windows_->set_visible(label, false) && link_) link_->window_event(label, WindowEvent::Kind::Unfocused);
  }
  void minimize(const std::string& label) override { windows_->set_minimized(label, true); }
  void unminimize(const std::string& label) override { windows_->set_minimized(label, false); }
  void focus(const std::string& label) override {
    // The loss is reported before the gain: when focus moves from "a" to "b", the core hears
    // Unfocused for "a" and then Focused for "b". Either part of the change may be absent, and its
    // event is then left out.
    const FocusChange change = windows_->focus(label);
    if (!link_) return;
    if (change.unfocused) link_->window_event(*change.unfocused, WindowEvent::Kind::Unfocused);
    if (change.focused) link_->window_event(label, WindowEvent::Kind::Focused);
  }
  void set_title(const std::string& label, const std::string& title) override { windows_->set_title(label, title); }
  void set_fullscreen(const std::string& label, bool on) override { windows_->set_fullscreen(label, on); }

  Result<WindowInfo> info(const std::string& label) const override {
    auto window = windows_->find(label);
    if (!window) return fail("janela não encontrada: " + label);
    return window->info;
  }
  std::vector<std::string> labels() const override { return windows_->labels(); }

  void post_to_page(const std::string& label, const std::string& text) override {
    // Before start() and after stop() there is no server, and the text is dropped.
    if (server_) server_->send(label, text);
  }

  // Succeeds without making anything, so an application that asks for a tray still starts; the
  // handlers are dropped and are never called.
  Status create_tray(const TrayConfig&, TrayHandlers) override {
    log::get(kLogTarget)->info("modo sem janelas: sem ícone na área de notificação");
    return {};
  }
  bool tray_shown() const override { return false; }
  // There is nothing to wait for, so `done` runs inside this call, whatever the time limit; the
  // caller must be ready for that.
  void when_tray_settled(std::chrono::milliseconds, std::function<void(bool)> done) override { done(false); }

  void stop() override {
    // Detaching comes first, so nothing the pages send while the server shuts down reaches the
    // host, and it happens even if the server never started. A second call, such as the
    // destructor's, returns at the empty server_.
    if (link_) link_->detach();
    if (!server_) return;
    server_->stop();
    server_.reset();
    remove_file_holding(info_dir_, kInfoFileName, info_text_);
  }

 private:
  const std::string address_;
  const std::uint16_t port_;
  const std::filesystem::path info_dir_;
  // Shared with the page server, which reads the same records that the window operations change;
  // shared ownership keeps the table alive for server tasks that outlive this backend.
  const std::shared_ptr<WindowTable> windows_ = std::make_shared<WindowTable>();
  std::shared_ptr<HostLink> link_;
  std::unique_ptr<PageServer> server_;
  // The exact text written by start(), kept so that stop() removes the file only while it still
  // holds this run's data.
  std::string info_text_;
};

}  // namespace

std::unique_ptr<detail::Backend> make_backend(std::string address, std::uint16_t port, std::filesystem::path info_dir) {
  return std::make_unique<HeadlessBackend>(std::move(address), port, std::move(info_dir));
}

}  // namespace zr::framework::headless
