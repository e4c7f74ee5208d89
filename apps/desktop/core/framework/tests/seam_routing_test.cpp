/*
 * Sends page messages to a running application, one table row at a time, and compares each reply
 * as exact text. The tables cover commands handed to test_commands, framework operations held to
 * the granted list, and messages refused for their form. check_rows() finishes a row before it
 * sends the next, with a separate Replies for each, so a double reply counts against the row that
 * caused it.
 */
#include <gtest/gtest.h>

#include "running_app.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;
using namespace std::string_literals;

// True means the command was taken, even if it was then rejected. False leaves the name to the
// framework, which replies "comando desconhecido" followed by that name.
bool test_commands(AppHandle, CommandCall& call) {
  if (call.name == "echo") {
    // A message without args arrives here with an empty object, so the row with id 2 gets {} back.
    call.responder->resolve(call.args.dump());
  } else if (call.name == "whoami") {
    // The label is quoted but not escaped, which is enough for the plain labels in the tables.
    call.responder->resolve("\"" + call.window_label + "\"");
  } else if (call.name == "fails") {
    call.responder->reject_text("ainda não disponível");
  } else if (call.name == "record") {
    call.responder->resolve(R"({"zeta":1,"alpha":null})");  // key order kept byte for byte
  } else if (call.name == "not_json") {
    // This does not parse as JSON, so the page gets the error "resposta inválida do programa"
    // instead of a broken value.
    call.responder->resolve("{oops");
  } else {
    return false;
  }
  return true;
}

Builder routing_builder() {
  // Grants and windows come from test_context(): labels "main" and "session-*" are granted, but
  // only the window "main" exists.
  Builder builder;
  builder.invoke_handler(test_commands);
  return builder;
}

struct Row {
  std::string label;
  // Whether the page counts as local. With false, commands and the granted operations are both
  // refused.
  bool local;
  std::string message;
  std::string reply;  // empty: the message is dropped without a reply
};

void check_rows(RunningApp& app, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    auto replies = app.send(row.label, row.message, row.local);
    if (row.reply.empty()) {
      app.on_main([] {});  // a reply would have been queued before this
      // Anything queued while the first turn was still pending runs ahead of this second one.
      app.on_main([] {});
      EXPECT_EQ(replies->count(), 0u) << row.message;
      continue;
    }
    EXPECT_EQ(replies->first().value_or("<none>"), row.reply) << row.label << " " << row.message;
    // Gives a second reply a turn to arrive before the count is read.
    app.on_main([] {});
    EXPECT_EQ(replies->count(), 1u) << row.message;
    EXPECT_EQ(replies->off_main_thread(), 0);
  }
}

TEST(SeamRouting, ApplicationCommandsGoToTheHandler) {
  RunningApp app(routing_builder());
  ASSERT_TRUE(app.ready());
  // Names must match exactly: " echo" is unknown, and its error shows two blanks after the colon,
  // one from the message and one from the name. The label is not looked up for a command, so
  // "session-9" is answered although no such window exists. The last id, 9007199254740991, is 2^53
  // - 1 and comes back digit for digit; one more is dropped in the table of malformed messages.
  check_rows(app, {
      {"main", true, R"({"id":1,"cmd":"echo","args":{"deviceId":"123"}})", R"({"id":1,"ok":true,"value":{"deviceId":"123"}})"},
      {"main", true, R"({"id":2,"cmd":"echo"})", R"({"id":2,"ok":true,"value":{}})"},
      {"session-9", true, R"({"id":3,"cmd":"whoami","args":{}})", R"({"id":3,"ok":true,"value":"session-9"})"},
      {"main", true, R"({"id":4,"cmd":"fails","args":{}})", R"({"id":4,"ok":false,"error":"ainda não disponível"})"},
      {"main", true, R"({"id":5,"cmd":"record","args":{}})", R"({"id":5,"ok":true,"value":{"zeta":1,"alpha":null}})"},
      {"main", true, R"({"id":6,"cmd":"not_json"})", R"({"id":6,"ok":false,"error":"resposta inválida do programa"})"},
      // Unknown names, case and blanks included, are the framework's error naming the command.
      {"main", true, R"({"id":7,"cmd":"Echo"})", R"({"id":7,"ok":false,"error":"comando desconhecido: Echo"})"},
      {"main", true, R"({"id":8,"cmd":" echo"})", R"({"id":8,"ok":false,"error":"comando desconhecido:  echo"})"},
      {"main", true, R"({"id":9,"cmd":""})", R"({"id":9,"ok":false,"error":"comando desconhecido: "})"},
      {"main", true, R"({"id":10,"cmd":"say \"hi\""})", R"({"id":10,"ok":false,"error":"comando desconhecido: say \"hi\""})"},
      // A page from elsewhere reaches no command.
      {"main", false, R"({"id":11,"cmd":"echo"})", R"({"id":11,"ok":false,"error":"operação não permitida: echo"})"},
      // Any label may call commands; the capability list is for framework operations.
      {"other", true, R"({"id":12,"cmd":"whoami"})", R"({"id":12,"ok":true,"value":"other"})"},
      {"main", true, R"({"id":9007199254740991,"cmd":"echo"})", R"({"id":9007199254740991,"ok":true,"value":{}})"},
  });
}

TEST(SeamRouting, WithoutAHandlerEveryCommandIsUnknown) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  // "echo" is a name test_commands would take; with no handler it gets the same error as a name
  // nobody knows.
  check_rows(app, {{"main", true, R"({"id":1,"cmd":"echo"})", R"({"id":1,"ok":false,"error":"comando desconhecido: echo"})"}});
}

TEST(SeamRouting, FrameworkOperationsFollowTheCapabilityList) {
  RunningApp app(routing_builder());
  ASSERT_TRUE(app.ready());
  // send() goes through this host pointer, which the backend's start() fills in. The ASSERT leaves
  // only the lambda.
  app.on_main([&] { ASSERT_TRUE(app.record().host); });
  // The label has to pass the grant before the window is looked up: "session-gone" matches
  // "session-*" and so fails only for want of a window, while "session" lacks the hyphen and is
  // refused outright. In the row with id 18 the code is 2^32, which cut to 32 bits would be 0, so
  // it must be refused and not shortened. Had either process.exit row been accepted, the
  // application would be ending while the rows after it wait for replies.
  check_rows(app, {
      {"main", true, R"({"id":1,"cmd":"app.name"})", R"({"id":1,"ok":true,"value":"Zavel Remote"})"},
      {"main", true, R"({"id":2,"cmd":"app.version"})", R"({"id":2,"ok":true,"value":"0.2.2"})"},
      {"main", true, R"({"id":3,"cmd":"app.identifier"})", R"({"id":3,"ok":true,"value":"com.example.zr-test"})"},
      {"session-", true, R"({"id":4,"cmd":"app.name"})", R"({"id":4,"ok":true,"value":"Zavel Remote"})"},
      {"session-abc", true, R"({"id":5,"cmd":"app.name"})", R"({"id":5,"ok":true,"value":"Zavel Remote"})"},
      // Refused: another label, a page from elsewhere, an operation not granted.
      {"session", true, R"({"id":6,"cmd":"app.name"})", R"({"id":6,"ok":false,"error":"operação não permitida: app.name"})"},
      {"Main", true, R"({"id":7,"cmd":"app.name"})", R"({"id":7,"ok":false,"error":"operação não permitida: app.name"})"},
      {"main", false, R"({"id":8,"cmd":"app.name"})", R"({"id":8,"ok":false,"error":"operação não permitida: app.name"})"},
      {"main", true, R"({"id":9,"cmd":"window.minimize"})", R"({"id":9,"ok":false,"error":"operação não permitida: window.minimize"})"},
      {"main", true, R"({"id":10,"cmd":"autostart.enable"})", R"({"id":10,"ok":false,"error":"operação não permitida: autostart.enable"})"},
      // Granted but not something this platform does.
      {"main", true, R"({"id":11,"cmd":"app.bundle_type"})", R"({"id":11,"ok":false,"error":"sem suporte nesta plataforma"})"},
      {"main", true, R"({"id":12,"cmd":"window.scale_factor"})", R"({"id":12,"ok":false,"error":"sem suporte nesta plataforma"})"},
      // Arguments of the operations.
      {"main", true, R"({"id":13,"cmd":"window.set_title"})", R"({"id":13,"ok":false,"error":"argumento inválido: title"})"},
      {"main", true, R"({"id":14,"cmd":"window.set_title","args":{"title":7}})", R"({"id":14,"ok":false,"error":"argumento inválido: title"})"},
      {"main", true, R"({"id":15,"cmd":"window.set_fullscreen","args":{"value":"yes"}})", R"({"id":15,"ok":false,"error":"argumento inválido: value"})"},
      {"main", true, R"({"id":16,"cmd":"event.listen","args":{}})", R"({"id":16,"ok":false,"error":"argumento inválido: event"})"},
      {"main", true, R"({"id":17,"cmd":"process.exit","args":{"code":"1"}})", R"({"id":17,"ok":false,"error":"argumento inválido: code"})"},
      {"main", true, R"({"id":18,"cmd":"process.exit","args":{"code":4294967296}})", R"({"id":18,"ok":false,"error":"argumento inválido: code"})"},
      // A window the page names as its own but that does not exist.
      {"session-gone", true, R"({"id":19,"cmd":"window.set_focus"})", R"({"id":19,"ok":false,"error":"janela não encontrada: session-gone"})"},
      {"session-gone", true, R"({"id":20,"cmd":"window.is_visible"})", R"({"id":20,"ok":false,"error":"janela não encontrada: session-gone"})"},
  });
}

// An error reply needs an id to carry, so the same kind of mistake can end in an error or in
// silence, depending on whether the id could be used.
TEST(SeamRouting, MalformedMessagesGetAnErrorWhenTheyHaveAnIdElseNothing) {
  RunningApp app(routing_builder());
  ASSERT_TRUE(app.ready());
  // args may be left out, but null is refused like any other value that is not an object. In the
  // dropped rows the whole text has to be one valid JSON value: a byte order mark, a second object
  // or a byte that is not UTF-8 spoils it, although an id of 1 is plain to see. A repeated key
  // does the same, even inside args. The s suffix keeps the zero byte and what follows in the
  // string; a plain literal would end there and leave a valid message.
  check_rows(app, {
      {"main", true, R"({"id":1,"cmd":"echo","args":[]})", R"({"id":1,"ok":false,"error":"mensagem inválida: args deve ser um objeto"})"},
      {"main", true, R"({"id":2,"cmd":"echo","args":null})", R"({"id":2,"ok":false,"error":"mensagem inválida: args deve ser um objeto"})"},
      {"main", true, R"({"id":3,"cmd":5})", R"({"id":3,"ok":false,"error":"mensagem inválida: cmd deve ser um texto"})"},
      {"main", true, R"({"id":4})", R"({"id":4,"ok":false,"error":"mensagem inválida: cmd deve ser um texto"})"},
      {"main", true, R"({"id":5,"cmd":"echo","extra":true})", R"({"id":5,"ok":false,"error":"mensagem inválida: membro desconhecido: extra"})"},
      // No usable id: dropped (and logged).
      {"main", true, "not json", ""},
      {"main", true, "", ""},
      {"main", true, R"([1,2])", ""},
      {"main", true, R"({"cmd":"echo"})", ""},
      {"main", true, R"({"id":-1,"cmd":"echo"})", ""},
      {"main", true, R"({"id":1.5,"cmd":"echo"})", ""},
      {"main", true, R"({"id":"1","cmd":"echo"})", ""},
      {"main", true, R"({"id":9007199254740992,"cmd":"echo"})", ""},
      {"main", true, R"({"id":1,"id":2,"cmd":"echo"})", ""},
      {"main", true, R"({"id":1,"cmd":"echo","args":{"a":1,"a":2}})", ""},
      {"main", true, "{\"id\":1,\"cmd\":\"echo\"}\0garbage"s, ""},
      {"main", true, "\xEF\xBB\xBF{\"id\":1,\"cmd\":\"echo\"}", ""},
      {"main", true, R"({"id":1,"cmd":"echo"} {"id":2,"cmd":"echo"})", ""},
      {"main", true, std::string(100, '[') + std::string(100, ']'), ""},
      {"main", true, "{\"id\":1,\"cmd\":\"\xFF\"}", ""},
  });
}

}  // namespace
}  // namespace zr::framework
