#pragma once
// Runs a script in a window's page from the test, waiting (bounded) for its promise.
#include <string>

#include <webkit2/webkit2.h>

namespace zr::framework::gtk::test {

struct PageResult {
  bool ok = false;
  std::string value;  // JSON of the returned value, or the error's text
};

// `body` is an async function body: it may `await` and `return` a value.
PageResult run_in_page(WebKitWebView* view, const std::string& body);
// Starts the script and does not wait (for scripts whose page goes away).
void run_in_page_async(WebKitWebView* view, const std::string& body);

}  // namespace zr::framework::gtk::test
