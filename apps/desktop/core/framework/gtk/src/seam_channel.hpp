#pragma once
// The web view's end of the page seam (its script side is src/seam/transport_gtk.js): the
// script that delivers an unasked message (an event) to the page, and the reply to one request.
#include <functional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace zr::framework::gtk {

// The script message handler the transport posts to (`window.webkit.messageHandlers.zr`).
inline constexpr const char* kMessageHandlerName = "zr";
// What a request gets when nobody answered it (the handler failed or dropped the call).
inline constexpr std::string_view kUnansweredText = "o programa não respondeu ao pedido";

// Calls the transport's delivery function with `message_text` as a string literal, so no text
// of a message can ever be read as script.
std::string delivery_script(std::string_view message_text);

// The answer to one page request. Callable from any thread, any number of times: the first call
// answers, later ones are ignored; when the last copy goes unanswered the page gets
// kUnansweredText as the request's error.
using ReplyFunction = std::function<void(std::string reply_text)>;
ReplyFunction make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace zr::framework::gtk
