/*
 * Covers the state an application keeps by type: objects registered through the builder, through a
 * handle during setup, or by adding a plug-in, then looked up from a handle. Lookups are tried
 * from the test's thread and a runtime thread. The death tests cover the two fatal mistakes, a
 * type registered twice and state() on a type that was not registered.
 */
#include <gtest/gtest.h>

#include "running_app.hpp"
#include "zr/framework/plugins.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;

struct Counter {
  int value = 0;
};
struct Settings {
  std::string name;
};

TEST(ManagedState, RegisteredByBuilderOrHandleAndFoundByType) {
  auto counter = std::make_shared<Counter>(Counter{5});
  RunningApp app(std::move(Builder().manage(counter)), [](AppHandle app) {
    app.manage(std::make_shared<Settings>(Settings{"x"}));  // as setup registers AppState
    return Status{};
  });
  ASSERT_TRUE(app.ready());
  // Compares pointers, so the lookup must give back the registered object itself and not an equal
  // copy.
  EXPECT_EQ(app.handle().state<Counter>(), counter);
  EXPECT_EQ(app.handle().try_state<Settings>().value()->name, "x");

  // try_state() returns the absence as an error the caller can handle, where state() ends the
  // process.
  auto missing = app.handle().try_state<std::string>();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("estado não registrado: ")) << missing.error().message;

  // From a runtime thread as well.
  testing::on_runtime(app.handle(), [&] { EXPECT_EQ(app.handle().state<Counter>()->value, 5); });
}

TEST(ManagedState, APluginIsStateUnderItsOwnType) {
  auto plugin = std::make_shared<ProcessPlugin>();
  RunningApp app(std::move(Builder().plugin(plugin)));
  ASSERT_TRUE(app.ready());
  EXPECT_EQ(app.handle().state<ProcessPlugin>(), plugin);
}

TEST(ManagedStateDeathTest, RegisteringATypeTwiceIsFatal) {
  // This style runs the test binary afresh for the dying child; a plain fork would carry over only
  // the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Builder builder;
        builder.manage(std::make_shared<Counter>()).manage(std::make_shared<Counter>());
      },
      "estado registrado duas vezes: zr::framework::\\(anonymous namespace\\)::Counter");
  EXPECT_DEATH(
      {
        Builder builder;
        builder.plugin(std::make_shared<ProcessPlugin>()).plugin(std::make_shared<ProcessPlugin>());
      },
      "estado registrado duas vezes: zr::framework::ProcessPlugin");
  // The first registration comes from the builder and the second from a running application's
  // handle, so both routes must share one set of types.
  EXPECT_DEATH(
      {
        RunningApp app(std::move(Builder().manage(std::make_shared<Counter>())));
        app.handle().manage(std::make_shared<Counter>());
      },
      "estado registrado duas vezes");
}

TEST(ManagedStateDeathTest, StateOfAnUnregisteredTypeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RunningApp app{Builder()};
        (void)app.handle().state<Settings>();
      },
      "estado não registrado: zr::framework::\\(anonymous namespace\\)::Settings");
}

}  // namespace
}  // namespace zr::framework
