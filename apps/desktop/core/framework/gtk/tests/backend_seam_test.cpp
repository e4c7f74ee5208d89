// The page seam through a real web view: requests answered by the host, events delivered to
// listeners, and messages of pages that are not ours refused.
#include <thread>

#include <nlohmann/json.hpp>

#include "gtk_fixture.hpp"
#include "seam_channel.hpp"

namespace zr::framework::gtk::test {
namespace {

using nlohmann::json;

TEST_F(GtkBackendTest, InvokeSettlesWithTheHostsReply) {
  open_loaded(window_config("session-7"));
  const PageResult echoed = run_js("session-7", R"(return await window.__zr.invoke("echo", {n: 1, t: "ação \"x\""});)");
  ASSERT_TRUE(echoed.ok) << echoed.value;
  // Both sides are parsed, so key order and spacing in the returned text do not matter.
  EXPECT_EQ(json::parse(echoed.value), json::parse(R"({"n":1,"t":"ação \"x\""})"));

  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].label, "session-7");
  EXPECT_TRUE(host_.messages[0].local_origin);
  EXPECT_EQ(json::parse(host_.messages[0].text)["cmd"], "echo");

  // The rejection value is the message text itself, not an Error object, so the script can return
  // e as it is.
  const PageResult refused = run_js("session-7", R"(
    try { await window.__zr.invoke("nope"); return "resolved"; } catch (e) { return e; })");
  EXPECT_EQ(refused.value, R"("comando desconhecido: nope")");
}

TEST_F(GtkBackendTest, EachRequestIsAnsweredExactlyOnce) {
  open_loaded(window_config("main"));
  // `page_sees` is the JSON text of the value the promise resolves to, or null where the promise
  // must reject.
  struct Case {
    const char* name;
    std::function<void(FakeHost::Reply)> answer;
    const char* page_sees;
  };
  // Builds a successful reply around a JSON value: ok("3") gives {"id":1,"ok":true,"value":3}.
  const auto ok = [](const char* value) { return std::string(R"({"id":1,"ok":true,"value":)") + value + "}"; };
  // Each answer function gets the reply by value and so owns it: returning without a call drops
  // it, which is the second case. The thread case copies both the reply and its text into the
  // thread, because the function has returned by the time the detached thread may run.
  const Case cases[] = {
      {"first of two answers wins", [&](FakeHost::Reply reply) { reply(ok("1")); reply(ok("2")); }, "1"},
      {"a dropped reply rejects", [](FakeHost::Reply) {}, nullptr},
      {"an answer from another thread",
       [&](FakeHost::Reply reply) { std::thread([reply, text = ok("3")] { reply(text); }).detach(); }, "3"},
      {"a copy answering after the original went", [&](FakeHost::Reply reply) {
         // The right to answer is shared between copies. Clearing the original while a copy lives
         // must not count as leaving the request unanswered.
         FakeHost::Reply copy = reply;
         reply = nullptr;
         copy(ok("4"));
       }, "4"},
  };
  for (const Case& c : cases) {
    host_.answer = [&](const PageMessage&, FakeHost::Reply reply) { c.answer(std::move(reply)); };
    const PageResult result = run_js("main", R"(
      try { return {value: await window.__zr.invoke("any")}; } catch (e) { return {error: String(e)}; })");
    ASSERT_TRUE(result.ok) << c.name << ": " << result.value;
    const json seen = json::parse(result.value);
    if (c.page_sees) {
      EXPECT_EQ(seen, json({{"value", json::parse(c.page_sees)}})) << c.name;
    } else {
      // A request whose reply was dropped must not hang: the page gets a rejection with this fixed
      // text.
      EXPECT_EQ(seen, json({{"error", std::string(kUnansweredText)}})) << c.name;
    }
  }
}

TEST_F(GtkBackendTest, AnAnswerAfterTheWindowWentIsHarmless) {
  open_loaded(window_config("session-1"));
  // The invoke is not awaited, because "hold" gets no answer here and awaiting it would keep the
  // script from returning.
  ASSERT_TRUE(run_js("session-1", R"(window.__zr.invoke("hold"); return true;)").ok);
  ASSERT_TRUE(pump_until([&] { return host_.held.size() == 1; }));
  backend_->close_window("session-1");
  ASSERT_TRUE(pump_until([&] { return host_.count(WindowEvent::Kind::Destroyed, "session-1") == 1; }));
  // The held reply has outlived its window and page. Calling it must do nothing harmful, and the
  // pump below gives any work it queued a chance to run against the missing window.
  host_.held[0](R"({"id":1,"ok":true,"value":null})");
  host_.held.clear();
  pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(backend_->labels().empty());
}

TEST_F(GtkBackendTest, TheHostMayCloseTheWindowWhileHandlingItsMessage) {
  open_loaded(window_config("session-5"));
  host_.answer = [&](const PageMessage& message, FakeHost::Reply reply) {
    // The window is destroyed while its own message is still being handled, and the reply is used
    // only afterwards. Code on the way back from the host must therefore not rely on the window
    // still being there.
    backend_->close_window(message.label);  // what "window.close" does
    reply(R"({"id":1,"ok":true,"value":null})");
  };
  // Started without waiting for a result, since the page goes away while its call is still
  // pending.
  run_in_page_async(view("session-5"), R"(await window.__zr.window.close();)");
  EXPECT_TRUE(pump_until([&] { return host_.count(WindowEvent::Kind::Destroyed, "session-5") == 1; }));
  EXPECT_TRUE(backend_->labels().empty());
  pump_for(std::chrono::milliseconds(100));
}

TEST_F(GtkBackendTest, PostedEventsReachTheListenersOfThatName) {
  open_loaded(window_config("main"));
  ASSERT_TRUE(run_js("main", R"(
    window.got = [];
    await window.__zr.listen("tick", (e) => window.got.push(e));
    return true;)").ok);
  // Listening is itself a command to the host, so it shows up as the latest message.
  EXPECT_EQ(json::parse(host_.messages.back().text)["cmd"], "event.listen");

  // Characters that would break the delivery if the text were pasted into a script unescaped: both
  // kinds of quote, a closing script tag, the line separator U+2028 and a backslash.
  const std::string tricky = "\"</script>\u2028'\\";
  backend_->post_to_page("main", json({{"event", "other"}, {"payload", 0}}).dump());  // nobody listens
  backend_->post_to_page("main", json({{"event", "tick"}, {"payload", {{"n", 1}, {"s", tricky}}}}).dump());
  backend_->post_to_page("main", "not json at all");  // dropped by the seam
  backend_->post_to_page("missing", json({{"event", "tick"}, {"payload", 2}}).dump());
  PageResult got;
  // A post gives no sign of completion, so the page is polled until its list is no longer empty.
  ASSERT_TRUE(pump_until([&] {
    got = run_js("main", "return window.got;");
    return got.ok && got.value != "[]";
  }));
  // Exactly one entry is expected: the other event name, the malformed text and the post to a
  // missing window must leave no trace in the list.
  EXPECT_EQ(json::parse(got.value), json::parse(json::array({{{"event", "tick"}, {"payload", {{"n", 1}, {"s", tricky}}}}})
                                                    .dump()));
}

TEST_F(GtkBackendTest, APageThatIsNotOursCannotReachTheHost) {
  open_loaded(window_config("main"));
  const std::size_t before = host_.messages.size();
  // The empty document a closed page is replaced with is not one of our pages.
  ASSERT_TRUE(run_js("main", R"(location.replace("about:blank"); return true;)").ok);
  ASSERT_TRUE(pump_until([&] { return webkit_web_view_get_uri(view("main")) == std::string("about:blank"); }));
  ASSERT_TRUE(pump_until([&] { return run_js("main", "return document.readyState;").value == "\"complete\""; }));

  EXPECT_EQ(run_js("main", "return typeof window.__zr;").value, "\"undefined\"");
  // The raw message handler can still be reached from this document even though window.__zr is
  // absent, so the refusal has to come from the program's side, by looking at which page is
  // asking.
  const PageResult posted = run_js("main", R"(
    try { await window.webkit.messageHandlers.zr.postMessage('{"id":1,"cmd":"echo","args":{}}'); return "answered"; }
    catch (e) { return e.message; })");
  EXPECT_EQ(posted.value, "\"mensagem recusada: a página não é do Zavel Remote\"");
  // Nor do events go there.
  ASSERT_TRUE(run_js("main", "window.__zrDeliver = (t) => { window.leaked = t; }; return true;").ok);
  backend_->post_to_page("main", R"({"event":"tick","payload":1})");
  ASSERT_TRUE(run_js("main", "return 1;").ok);  // after the evaluation the post would have queued
  EXPECT_EQ(run_js("main", "return window.leaked === undefined;").value, "true");
  EXPECT_EQ(host_.messages.size(), before);
}

TEST_F(GtkBackendTest, AMessageThatIsNotTextIsRefused) {
  open_loaded(window_config("main"));
  const std::size_t before = host_.messages.size();
  // Posts an object where the seam expects a string. It is refused before the host sees it, so the
  // message count stays the same.
  const PageResult posted = run_js("main", R"(
    try { await window.webkit.messageHandlers.zr.postMessage({cmd: "echo"}); return "answered"; }
    catch (e) { return e.message; })");
  EXPECT_EQ(posted.value, "\"mensagem inválida\"");
  EXPECT_EQ(host_.messages.size(), before);
}

TEST_F(GtkBackendTest, EveryCommittedDocumentIsReported) {
  open_loaded(window_config("main"));
  EXPECT_EQ(host_.loaded, std::vector<std::string>{"main"});
  ASSERT_TRUE(run_js("main", R"(location.href = "/second.html"; return true;)").ok);
  ASSERT_TRUE(pump_until([&] { return host_.loaded.size() == 2; }));
  // The report comes when the document is committed, which can be before it has finished loading,
  // so wait before looking inside the page.
  wait_page_ready("main");
  EXPECT_EQ(webkit_web_view_get_uri(view("main")), std::string("zr://localhost/second.html"));
  // The same window reports again under the same label, once for each document.
  EXPECT_EQ(host_.loaded, (std::vector<std::string>{"main", "main"}));
  // The new document has its own seam.
  EXPECT_EQ(run_js("main", "return window.__zr.label;").value, "\"main\"");
}

}  // namespace
}  // namespace zr::framework::gtk::test
