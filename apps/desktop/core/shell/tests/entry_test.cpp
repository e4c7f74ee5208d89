// The program entry's parts: the headless option, the context thread, and the exit codes of a
// configuration that cannot be built.
#include "zr/shell/entry.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "zr/shell/environment.hpp"

namespace zr::shell {
namespace {

TEST(HeadlessOption, Table) {
  struct Row {
    std::vector<std::string> args;
    std::optional<ListenAddress> address;
    bool ok;
  };
  const Row rows[] = {
      {{}, std::nullopt, true},
      {{"--minimized"}, std::nullopt, true},
      {{"--headless", "127.0.0.1:0"}, ListenAddress{"127.0.0.1", 0}, true},
      {{"--minimized", "--headless", "127.0.0.1:48123"}, ListenAddress{"127.0.0.1", 48123}, true},
      {{"--headless"}, std::nullopt, false},
      {{"--headless", "127.0.0.1"}, std::nullopt, false},
      {{"--headless", "127.0.0.1:"}, std::nullopt, false},
      {{"--headless", ":80"}, std::nullopt, false},
      {{"--headless", "127.0.0.1:65536"}, std::nullopt, false},
      {{"--headless", "127.0.0.1:-1"}, std::nullopt, false},
      {{"--headless", "127.0.0.1:80a"}, std::nullopt, false},
  };
  for (const Row& row : rows) {
    auto parsed = headless_option(row.args);
    ASSERT_EQ(parsed.ok(), row.ok) << ::testing::PrintToString(row.args);
    if (row.ok) { EXPECT_EQ(*parsed, row.address); }
    if (!row.ok) {
      EXPECT_EQ(parsed.error(), "uso: zavel-remote --headless 127.0.0.1:PORTA");
    }
  }
}

TEST(ContextThread, RunsWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto built = build_on_context_thread([&]() -> Result<framework::ApplicationContext> {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    framework::ApplicationContext context;
    context.product_name = "x";
    return context;
  });
  ASSERT_TRUE(built);
  EXPECT_EQ(built->product_name, "x");
  EXPECT_EQ(stack, 8u * 1024 * 1024);

  auto failed = build_on_context_thread([]() -> Result<framework::ApplicationContext> {
    return fail("configuração embutida", "versão inválida");
  });
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().thread_not_started);
  EXPECT_EQ(failed.error().message, "configuração embutida: versão inválida");
}

[[noreturn]] void run_with_a_broken_configuration() {
  char program[] = "zavel-remote";
  char* argv[] = {program, nullptr};
  std::exit(run(1, argv, []() -> Result<framework::ApplicationContext> {
    return fail("configuração embutida", "versão inválida");
  }));
}

[[noreturn]] void run_with_a_bad_option() {
  char program[] = "zavel-remote";
  char option[] = "--headless";
  char* argv[] = {program, option, nullptr};
  std::exit(run(2, argv));
}

// A configuration that cannot be built ends the start with one line on standard error and the
// exit code 101; nothing else is started.
TEST(Entry, AConfigurationThatCannotBeBuiltExitsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_with_a_broken_configuration(), ::testing::ExitedWithCode(101),
              "^configuração embutida: versão inválida\n$");
}

TEST(Entry, ABadHeadlessOptionIsAUsageError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_with_a_bad_option(), ::testing::ExitedWithCode(2), "uso: zavel-remote --headless 127.0.0.1:PORTA");
}

TEST(Environment, AValueCountsOnlyWhenPresentValidAndNotEmpty) {
  struct Row {
    const char* value;  // nullptr: unset
    std::optional<std::string> counts;
  };
  const Row rows[] = {{nullptr, std::nullopt},
                      {"", std::nullopt},
                      {"\xff\xfe", std::nullopt},
                      {" ", " "},
                      {"/tmp/zr dados", "/tmp/zr dados"},
                      {"761 709 175", "761 709 175"}};
  for (const Row& row : rows) {
    row.value ? ::setenv("ZR_TEST_VALUE", row.value, 1) : ::unsetenv("ZR_TEST_VALUE");
    EXPECT_EQ(env_value("ZR_TEST_VALUE"), row.counts) << (row.value ? row.value : "(unset)");
  }
  ::unsetenv("ZR_TEST_VALUE");
}

}  // namespace
}  // namespace zr::shell
