// The dispatcher's routing: names byte for byte, the application state, the arguments read
// before any body, main thread and tasks, and exactly one answer per handled call.
#include "zr/shell/core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dispatch_fixture.hpp"

namespace zr::shell {
namespace {

using namespace testing;
using nlohmann::json;

TEST_F(DispatchTest, UnknownNamesAndCaseVariantsAreNotHandled) {
  for (const char* name : {"", "Lookup", "LOOKUP", " lookup", "lookup ", "get-settings", "getSettings",
                           "window.close", "check_updates", "quit"}) {
    int answers = 0;
    EXPECT_FALSE(dispatch(host, name, json::object(), [&](Answer) { ++answers; })) << name;
    EXPECT_EQ(answers, 0) << name;
  }
}

TEST_F(DispatchTest, WithoutTheStateOnlyTheStatelessCommandsRun) {
  host.state_error = "estado não registrado: AppState";
  for (const CommandSpec& spec : command_table()) {
    SCOPED_TRACE(spec.name);
    auto answer = call(spec.name, json::object());
    ASSERT_TRUE(answer);
    if (spec.needs_state) {
      ASSERT_FALSE(answer->ok());
      EXPECT_EQ(answer->error(), "estado não registrado: AppState");
    }
  }
  EXPECT_EQ(host.update_calls, 2);  // check_update and install_update went to the updater's place
}

}  // namespace
}  // namespace zr::shell
