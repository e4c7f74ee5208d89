#include "seam_channel.hpp"

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "gobject_ref.hpp"
#include "main_thread.hpp"

namespace zr::framework::gtk {
namespace {

// The WebKit side of one reply; touched on the main thread only.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;
  ~ScriptReply() {
    if (reply_) webkit_script_message_reply_return_error_message(reply_, std::string(kUnansweredText).c_str());
    release();
  }

  void send(const std::string& text) {
    if (!reply_) return;
    GRef<JSCValue> value = adopt(jsc_value_new_string_from_bytes(context_.get(), bytes_of(text).get()));
    webkit_script_message_reply_return_value(reply_, value.get());
    release();
  }

 private:
  static GBytesPtr bytes_of(const std::string& text) { return GBytesPtr(g_bytes_new(text.data(), text.size())); }
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  GRef<JSCContext> context_;
};

// Shared by the copies of one ReplyFunction; the first answer takes the WebKit reply.
class ReplySlot {
 public:
  explicit ReplySlot(std::unique_ptr<ScriptReply> reply) : reply_(std::move(reply)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot() {
    // Unanswered: the reply's own destructor sends the error, on the main thread.
    if (reply_) run_on_main([reply = std::shared_ptr<ScriptReply>(std::move(reply_))] {});
  }

  void answer(std::string text) {
    std::unique_ptr<ScriptReply> reply;
    {
      std::lock_guard lock(mutex_);
      reply = std::move(reply_);
    }
    if (!reply) return;  // answered before
    run_on_main([reply = std::shared_ptr<ScriptReply>(std::move(reply)), text = std::move(text)] { reply->send(text); });
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<ScriptReply> reply_;
};

}  // namespace

std::string delivery_script(std::string_view message_text) {
  // ASCII-only JSON string: quotes, backslashes, control and line-separator characters escaped;
  // bytes that are not UTF-8 become U+FFFD.
  const std::string literal =
      nlohmann::json(std::string(message_text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "window.__zrDeliver && window.__zrDeliver(" + literal + ");";
}

ReplyFunction make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto slot = std::make_shared<ReplySlot>(std::make_unique<ScriptReply>(reply, context));
  return [slot](std::string text) { slot->answer(std::move(text)); };
}

}  // namespace zr::framework::gtk
