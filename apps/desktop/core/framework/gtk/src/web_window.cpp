#include "web_window.hpp"

#include <string_view>

#include "gtk_log.hpp"
#include "local_origin.hpp"
#include "seam_channel.hpp"

namespace zr::framework::gtk {
namespace {

constexpr const char* kForeignPageText = "mensagem recusada: a página não é do Zavel Remote";
constexpr const char* kBadMessageText = "mensagem inválida";

std::string request_uri(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// The seam, injected at document start into the top frame of our own pages only.
GRef<WebKitUserContentManager> make_content_manager(const std::string& label, std::string_view transport) {
  GRef<WebKitUserContentManager> content = adopt(webkit_user_content_manager_new());
  const std::string script = detail::seam_script(label, transport);
  const std::string pattern = page_uri("*");
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content.get(), user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kMessageHandlerName, nullptr);
  return content;
}

}  // namespace

WebWindow::WebWindow(std::string label, detail::BackendHost& host, GoneCallback on_gone)
    : label_(std::move(label)), host_(host), on_gone_(std::move(on_gone)) {}

std::unique_ptr<WebWindow> WebWindow::open(const WindowConfig& config, WebKitWebContext* context,
                                           std::string_view transport, detail::BackendHost& host,
                                           GoneCallback on_gone) {
  std::unique_ptr<WebWindow> window(new WebWindow(config.label, host, std::move(on_gone)));
  window->build(config, context, transport);
  return window;
}

void WebWindow::build(const WindowConfig& config, WebKitWebContext* context, std::string_view transport) {
  content_ = make_content_manager(label_, transport);
  view_ = retain(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content_.get(), nullptr)));
  if (!config.accelerated_compositing) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_.get()));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  window_ = retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, config.title.c_str());
  // The label names the window for the session manager (and lets tests find it).
  gtk_window_set_role(window, label_.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(config.inner.width), static_cast<gint>(config.inner.height));
  if (config.min_inner) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<gint>(config.min_inner->width);
    geometry.min_height = static_cast<gint>(config.min_inner->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, config.resizable);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view_.get());
  gtk_widget_show(view_.get());
  connect_signals();

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_.get()), page_uri(config.page).c_str());
  // Realized even while hidden, so its state (full screen, minimized) can be set and read
  // before it is first shown.
  gtk_widget_realize(window_.get());
  if (config.visible) gtk_widget_show(window_.get());
}

void WebWindow::connect_signals() {
  auto connect = [this](gpointer instance, const char* signal, GCallback handler) {
    connections_.emplace_back(instance, g_signal_connect(instance, signal, handler, this));
  };
  connect(window_.get(), "delete-event", G_CALLBACK(on_delete));
  connect(window_.get(), "destroy", G_CALLBACK(on_destroy));
  connect(window_.get(), "notify::is-active", G_CALLBACK(on_active_changed));
  connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy));
  connect(view_.get(), "create", G_CALLBACK(on_create));
  connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed));
  connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated));
  const std::string message_signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  connect(content_.get(), message_signal.c_str(), G_CALLBACK(on_script_message));
}

WebWindow::~WebWindow() {
  connections_.clear();
  if (!destroyed_ && window_) gtk_widget_destroy(window_.get());
  if (content_) webkit_user_content_manager_unregister_script_message_handler(content_.get(), kMessageHandlerName);
}

void WebWindow::show() { gtk_widget_show(window_.get()); }
void WebWindow::hide() { gtk_widget_hide(window_.get()); }
void WebWindow::minimize() { gtk_window_iconify(GTK_WINDOW(window_.get())); }
void WebWindow::unminimize() { gtk_window_deiconify(GTK_WINDOW(window_.get())); }
void WebWindow::focus() { gtk_window_present(GTK_WINDOW(window_.get())); }
void WebWindow::set_title(const std::string& title) { gtk_window_set_title(GTK_WINDOW(window_.get()), title.c_str()); }

void WebWindow::set_fullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_.get()));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_.get()));
  }
}

WindowInfo WebWindow::info() const {
  GtkWindow* window = GTK_WINDOW(window_.get());
  WindowInfo info;
  info.label = label_;
  const char* title = gtk_window_get_title(window);
  info.title = title ? title : "";
  info.visible = gtk_widget_get_visible(window_.get());
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
  info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  info.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  info.focused = gtk_window_is_active(window);
  return info;
}

void WebWindow::close() {
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void WebWindow::post(const std::string& text) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_.get());
  const char* uri = webkit_web_view_get_uri(view);
  // Another page could define the delivery function itself and read our events.
  if (!uri || !is_local_uri(uri)) return;
  const std::string script = delivery_script(text);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  WindowEvent event{window->label_, WindowEvent::Kind::CloseRequested};
  // The hook may close this window itself; `window` is not touched after it.
  window->host_.on_window_event(event);
  return event.close_prevented ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  window->connections_.clear();
  // The owner deletes this object now.
  const GoneCallback gone = window->on_gone_;
  const std::string label = window->label_;
  gone(label);
}

void WebWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const bool active = gtk_window_is_active(GTK_WINDOW(window->window_.get()));
  WindowEvent event{window->label_, active ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused};
  window->host_.on_window_event(event);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Also what a file dropped on the page asks for: a navigation to its file:// address.
      const std::string uri = request_uri(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (navigation_allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        logger()->warn("janela {}: navegação recusada para {}", window->label_, uri);
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      logger()->warn("janela {}: a página pediu uma janela nova; recusado", window->label_);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // What the view cannot show would become a download into the user's folders.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self) {
  logger()->warn("janela {}: a página tentou abrir uma janela; recusado", static_cast<WebWindow*>(self)->label_);
  return nullptr;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<WebWindow*>(self);
  window->host_.on_page_loaded(window->label_);
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  logger()->error("janela {}: o processo da página terminou (motivo {})", static_cast<WebWindow*>(self)->label_,
                  static_cast<int>(reason));
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(window->view_.get()));
  if (!uri || !is_local_uri(uri)) {
    logger()->warn("janela {}: mensagem de uma página de fora ({}) recusada", window->label_, uri ? uri : "");
    webkit_script_message_reply_return_error_message(reply, kForeignPageText);
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, kBadMessageText);
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  ReplyFunction answer = make_reply(reply, jsc_value_get_context(value));
  // The host may close this window while handling the message; `window` is not touched after it.
  window->host_.on_page_message(window->label_, true, text.get(), std::move(answer));
  return TRUE;
}

}  // namespace zr::framework::gtk
