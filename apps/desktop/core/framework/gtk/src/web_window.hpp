#pragma once
// One window of the application: a GTK window holding one web view with our page and its seam.
// Main thread only. The window reports to the BackendHost (close requests, focus, page loads,
// seam messages) and tells its owner through `on_gone` when GTK has destroyed it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ref.hpp"
#include "zr/framework/detail/backend.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework::gtk {

class WebWindow {
 public:
  using GoneCallback = std::function<void(const std::string& label)>;

  // Builds the window and starts loading its page; `transport` is the seam's transport script.
  static std::unique_ptr<WebWindow> open(const WindowConfig& config, WebKitWebContext* context,
                                         std::string_view transport, detail::BackendHost& host,
                                         GoneCallback on_gone);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  // Destroys the GTK window if it is still there, without reporting it.
  ~WebWindow();

  const std::string& label() const { return label_; }
  void show();
  void hide();
  void minimize();
  void unminimize();
  void focus();
  void set_title(const std::string& title);
  void set_fullscreen(bool on);
  WindowInfo info() const;
  // Destroys the window; the owner hears of it through `on_gone`.
  void close();
  // Delivers an unasked message to the page, if the page is ours.
  void post(const std::string& text);

 private:
  WebWindow(std::string label, detail::BackendHost& host, GoneCallback on_gone);
  void build(const WindowConfig& config, WebKitWebContext* context, std::string_view transport);
  void connect_signals();

  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_active_changed(GObject* object, GParamSpec* spec, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

  std::string label_;
  detail::BackendHost& host_;
  GoneCallback on_gone_;
  GRef<WebKitUserContentManager> content_;
  GRef<GtkWidget> window_;
  GRef<GtkWidget> view_;
  std::vector<SignalConnection> connections_;
  bool destroyed_ = false;
};

}  // namespace zr::framework::gtk
