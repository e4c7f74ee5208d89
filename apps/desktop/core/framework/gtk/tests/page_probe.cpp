/*
 * Makes WebKit's asynchronous script call look synchronous to a test. run_in_page passes a Pending
 * as the callback's data and pumps the main loop until `finished` has filled it, so it has to run
 * on the thread that drives the default main context.
 */
#include "page_probe.hpp"

#include <chrono>

#include "gobject_ref.hpp"
#include "gtk_fixture.hpp"

namespace zr::framework::gtk::test {
namespace {

struct Pending {
  bool done = false;
  PageResult result;
};

void finished(GObject* source, GAsyncResult* async, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* raw_error = nullptr;
  GRef<JSCValue> value =
      adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &raw_error));
  GErrorPtr error(raw_error);
  if (error) {
    pending->result = PageResult{false, error->message};
  } else if (!value || jsc_value_is_undefined(value.get())) {
    // Undefined has no JSON form, so it is reported as a bare word. A returned string "undefined"
    // would arrive with quotes, which keeps the two apart.
    pending->result = PageResult{true, "undefined"};
  } else {
    GCharPtr json(jsc_value_to_json(value.get(), 0));
    pending->result = PageResult{true, json ? json.get() : "undefined"};
  }
  // Reached on success and on error alike; otherwise the waiting side would run into its time
  // limit.
  pending->done = true;
}

}  // namespace

void run_in_page_async(WebKitWebView* view, const std::string& body) {
  // Without a callback the script's result and its errors are dropped.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

PageResult run_in_page(WebKitWebView* view, const std::string& body) {
  // Heap-held: a call still running when the wait gives up completes into it later.
  auto* pending = new Pending;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                 nullptr, nullptr, nullptr, finished, pending);
  if (!pump_until([&] { return pending->done; })) return PageResult{false, "the page did not answer in time"};
  PageResult result = pending->result;
  // Deleted only once the callback has run, since nothing writes to it after that.
  delete pending;
  return result;
}

}  // namespace zr::framework::gtk::test
