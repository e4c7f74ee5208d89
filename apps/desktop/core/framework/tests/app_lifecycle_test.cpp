#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/post.hpp>

#include "running_app.hpp"

namespace zr::framework {
namespace {

using testing::RunningApp;

// Records the life-cycle calls of all plug-ins in one list, in the order they happen.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::string name, std::shared_ptr<Journal> journal, std::function<Status(AppHandle)> init = {})
      : name_(std::move(name)), journal_(std::move(journal)), init_(std::move(init)) {}
  std::string_view name() const override { return name_; }
  Status initialize(AppHandle app) override {
    journal_->add("init " + name_ + (app.on_main_thread() ? "" : " OFF-MAIN"));
    return init_ ? init_(app) : Status{};
  }
  void shutdown() override { journal_->add("shutdown " + name_); }

 private:
  std::string name_;
  std::shared_ptr<Journal> journal_;
  std::function<Status(AppHandle)> init_;
};
struct PluginA : RecordingPlugin { using RecordingPlugin::RecordingPlugin; };
struct PluginB : RecordingPlugin { using RecordingPlugin::RecordingPlugin; };
struct PluginC : RecordingPlugin { using RecordingPlugin::RecordingPlugin; };

TEST(AppLifecycle, PluginsInOrderThenWindowsSetupLoopExitHooksShutdownInReverse) {
  auto journal = std::make_shared<Journal>();
  Builder builder;
  builder.plugin(std::make_shared<PluginA>("a", journal))
      .plugin(std::make_shared<PluginB>("b", journal))
      .plugin(std::make_shared<PluginC>("c", journal))
      .on_exit([journal](AppHandle app) { journal->add(app.on_main_thread() ? "exit hook" : "exit hook OFF-MAIN"); });
  std::shared_ptr<testing::FakeRecord> record;
  int setups = 0;
  RunningApp app(std::move(builder), [&](AppHandle app) {
    ++setups;
    journal->add(std::string("setup") + (app.on_main_thread() ? "" : " OFF-MAIN"));
    return Status{};
  });
  ASSERT_TRUE(app.ready()) << app.build_error();
  app.handle().exit(3);
  EXPECT_EQ(app.wait_exit(), 3);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(journal->copy(), (std::vector<std::string>{"init a", "init b", "init c", "setup", "exit hook",
                                                       "shutdown c", "shutdown b", "shutdown a"}));
  // The configured window exists before setup; the backend stops last.
  const auto calls = app.record().calls_copy();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "start");
  EXPECT_EQ(calls[1], "create main");
  EXPECT_EQ(calls.back(), "stop");
  EXPECT_EQ(app.record().off_main_thread_calls, 0);
}

TEST(AppLifecycle, APluginThatExitsInInitializeEndsTheStartWithItsCode) {
  auto journal = std::make_shared<Journal>();
  Builder builder;
  builder.plugin(std::make_shared<PluginA>("first", journal, [](AppHandle app) {
           app.exit(0);  // the second instance has handed over
           return Status{};
         }))
      .plugin(std::make_shared<PluginB>("second", journal))
      .on_exit([journal](AppHandle) { journal->add("exit hook"); });
  bool setup_ran = false;
  RunningApp app(std::move(builder), [&](AppHandle) {
    setup_ran = true;
    return Status{};
  });
  EXPECT_FALSE(app.ready());
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_FALSE(setup_ran);
  EXPECT_EQ(journal->copy(), (std::vector<std::string>{"init first", "shutdown first"}));
  // The window system never started: a second instance touches nothing of the first's.
  EXPECT_TRUE(app.record().calls_copy().empty());
}

TEST(AppLifecycle, AnExitCodeFromInitializeIsKept) {
  auto journal = std::make_shared<Journal>();
  RunningApp app(std::move(Builder().plugin(std::make_shared<PluginA>("a", journal, [](AppHandle app) {
    app.exit(7);
    return Status{};
  }))));
  EXPECT_EQ(app.wait_exit(), 7);
}

TEST(AppLifecycle, StartFailuresEndWithCodeOneAndADiagnostic) {
  struct Case {
    std::string name;
    std::function<void(Builder&, std::shared_ptr<Journal>)> arrange;
    SetupHook setup;
    std::string fail_window;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"window", [](Builder&, std::shared_ptr<Journal>) {}, {}, "main",
       "falha ao criar a janela main: a janela não pôde ser feita"},
      {"setup", [](Builder&, std::shared_ptr<Journal>) {},
       [](AppHandle) -> Status { return fail("ícone padrão"); }, "", "falha na preparação do aplicativo: ícone padrão"},
      {"setup throws", [](Builder&, std::shared_ptr<Journal>) {},
       [](AppHandle) -> Status { throw std::runtime_error("boom"); }, "",
       "falha na preparação do aplicativo: o gancho de preparação lançou uma exceção: boom"},
  };
  for (const Case& c : cases) {
    auto journal = std::make_shared<Journal>();
    Builder builder;
    c.arrange(builder, journal);
    builder.on_exit([journal](AppHandle) { journal->add("exit hook"); });
    auto record = std::make_shared<testing::FakeRecord>();
    record->fail_window = c.fail_window;
    ::testing::internal::CaptureStderr();
    int code = -1;
    {
      // Without the harness: it waits for setup, which a failed start never reaches.
      std::thread main([&] {
        builder.setup(c.setup);
        auto built = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record), {});
        ASSERT_TRUE(built);
        code = built.value().run();
      });
      main.join();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(err.find(c.diagnostic), std::string::npos) << c.name << ": " << err;
    const auto lines = journal->copy();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "exit hook"), 0) << c.name;  // setup never completed
    EXPECT_TRUE(record->stopped) << c.name;
  }
}

TEST(AppLifecycle, APluginThatFailsEndsTheBuildBeforeTheBackendStarts) {
  auto journal = std::make_shared<Journal>();
  Builder builder;
  builder.plugin(std::make_shared<PluginA>("a", journal, [](AppHandle) -> Status { return fail("sem trava"); }))
      .plugin(std::make_shared<PluginB>("b", journal));
  auto record = std::make_shared<testing::FakeRecord>();
  auto built = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record), {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().describe(), "falha ao iniciar o plug-in a: sem trava");
  EXPECT_EQ(journal->copy(), (std::vector<std::string>{"init a", "shutdown a"}));
  EXPECT_TRUE(record->calls_copy().empty());
  EXPECT_TRUE(g_main_context_acquire(g_main_context_default()));
  g_main_context_release(g_main_context_default());
}

TEST(AppLifecycle, BuildFailsWhenTheBackendCannotStart) {
  auto record = std::make_shared<testing::FakeRecord>();
  record->fail_start = true;
  auto journal = std::make_shared<Journal>();
  auto built = Builder()
                   .plugin(std::make_shared<PluginA>("a", journal))
                   .build(testing::test_context(), std::make_unique<testing::FakeBackend>(record), {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message, "sem tela");
  // The plug-ins came first and are shut down again.
  EXPECT_EQ(journal->copy(), (std::vector<std::string>{"init a", "shutdown a"}));
  // The main context is free again for the next application.
  EXPECT_TRUE(g_main_context_acquire(g_main_context_default()));
  g_main_context_release(g_main_context_default());

  auto without = Builder().build(testing::test_context(), nullptr, {});
  ASSERT_FALSE(without);
}

TEST(AppLifecycle, ExitFromARuntimeThreadEndsTheLoopAndTheFirstRequestWins) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  testing::on_runtime(app.handle(), [&] {
    app.handle().exit(4);
    app.handle().exit(9);
  });
  EXPECT_EQ(app.wait_exit(), 4);
}

TEST(AppLifecycle, RuntimeIsAPoolOffTheMainThreadStoppedAtTheEnd) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> on_main{0};
  for (int i = 0; i < 64; ++i) {
    testing::on_runtime(app.handle(), [&] {
      if (app.handle().on_main_thread()) ++on_main;
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
  }
  EXPECT_EQ(on_main, 0);
  EXPECT_LE(threads.size(), 4u);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));

  AppHandle handle = app.handle();
  app.handle().exit(0);
  ASSERT_EQ(app.wait_exit(), 0);
  // Work given to the runtime after the end is dropped, not run.
  std::atomic<bool> ran{false};
  boost::asio::post(handle.executor(), [&] { ran = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ran);
}

TEST(AppLifecycle, PostToMainIsAlwaysQueued) {
  RunningApp app{Builder()};
  ASSERT_TRUE(app.ready());
  std::vector<int> order;
  app.on_main([&] {
    app.handle().post_to_main([&] { order.push_back(2); });
    order.push_back(1);
  });
  app.on_main([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(AppLifecycle, ContextArgsAndDirectories) {
  ::setenv("XDG_DATA_HOME", "/tmp/zr-data-home", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  RunningApp app(Builder(), {}, testing::test_context(), {"--minimized", "x"});
  ASSERT_TRUE(app.ready());
  EXPECT_EQ(app.handle().args(), (std::vector<std::string>{"--minimized", "x"}));
  EXPECT_EQ(app.handle().context().product_name, "Zavel Remote");
  EXPECT_EQ(app.handle().app_data_dir().value(), "/tmp/zr-data-home/com.example.zr-test");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(app.handle().user_config_dir().value(), std::filesystem::path(home) / ".config");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(AppLifecycle, ADataDirectoryNeedsAPlainIdentifier) {
  for (const char* identifier : {"", ".", "..", "a/b"}) {
    ApplicationContext context = testing::test_context();
    context.identifier = identifier;
    RunningApp app(Builder(), {}, context);
    ASSERT_TRUE(app.ready());
    EXPECT_FALSE(app.handle().app_data_dir()) << identifier;
  }
}

// Restart replaces the process once the exit hooks have run: here with a shell that ends with
// a code taken from the original arguments.
TEST(AppLifecycleDeathTest, RestartReExecsWithTheOriginalArgumentsAfterTheExitHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Builder builder;
        builder.on_exit([](AppHandle) { std::fprintf(stderr, "exit hook ran\n"); });
        builder.setup([](AppHandle app) {
          app.restart(std::filesystem::path("/bin/sh"));
          return Status{};
        });
        auto record = std::make_shared<testing::FakeRecord>();
        auto built = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record),
                                   {"-c", "echo \"restarted with $0 $1\" >&2; exit 42", "argument one"});
        if (!built) std::exit(2);
        std::exit(built.value().run() + 100);  // only reached when the exec failed
      },
      ::testing::ExitedWithCode(42), "exit hook ran\n(.|\n)*restarted with argument one");
}

// Arguments given to the restart take the place of the original ones.
TEST(AppLifecycleDeathTest, RestartWithArgumentsOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Builder builder;
        builder.setup([](AppHandle app) {
          app.restart(std::filesystem::path("/bin/sh"),
                      std::vector<std::string>{"-c", "echo \"restarted with $# words: $0\" >&2; exit 43", "novo"});
          return Status{};
        });
        auto record = std::make_shared<testing::FakeRecord>();
        auto built = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record),
                                   {"-c", "exit 1", "--minimized"});
        if (!built) std::exit(2);
        std::exit(built.value().run() + 100);
      },
      ::testing::ExitedWithCode(43), "restarted with 0 words: novo");
}

}  // namespace
}  // namespace zr::framework
