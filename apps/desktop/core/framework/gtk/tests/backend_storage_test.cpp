// What the web views keep on disk, and starting without a display.
#include <sys/stat.h>

#include <cstdlib>

#include "gtk_fixture.hpp"
#include "test_bundle.hpp"
#include "zr/framework/gtk/gtk_backend.hpp"

namespace zr::framework::gtk::test {
namespace {

TEST_F(GtkBackendTest, LocalStorageOfOurPagesSurvivesARestart) {
  open_loaded(window_config("main"));
  ASSERT_TRUE(run_js("main", R"(localStorage.setItem("tema", "escuro — ação"); return true;)").ok);
  stop_backend();

  start_backend(data_dir_ / "web");
  open_loaded(window_config("main"));
  EXPECT_EQ(run_js("main", R"(return localStorage.getItem("tema");)").value, R"("escuro — ação")");
}

// Each run in a process of its own, as a restart of the program is.
TEST_F(GtkBackendTest, LocalStorageSurvivesTheProgramEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child processes run this body again from the start: the first folder named is kept.
  setenv("ZR_TEST_SHARED_WEB_DIR", (data_dir_ / "shared-web").c_str(), 0);
  const std::filesystem::path shared = std::getenv("ZR_TEST_SHARED_WEB_DIR");
  const auto run = [&](const std::string& body) {
    stop_backend();
    start_backend(shared);
    open_loaded(window_config("main"));
    const PageResult result = run_js("main", body);
    std::fprintf(stderr, "page: %s\n", result.value.c_str());
    stop_backend();
    std::exit(result.ok ? 0 : 1);
  };
  EXPECT_EXIT(run(R"(localStorage.setItem("k", "guardado"); return true;)"), ::testing::ExitedWithCode(0),
              "page: true");
  EXPECT_EXIT(run(R"(return localStorage.getItem("k");)"), ::testing::ExitedWithCode(0), "page: \"guardado\"");
  std::filesystem::remove_all(shared);
  unsetenv("ZR_TEST_SHARED_WEB_DIR");
}

TEST_F(GtkBackendTest, TheWebDataFolderIsTheOwnersOnly) {
  struct stat info{};
  ASSERT_EQ(::stat((data_dir_ / "web").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(GtkBackendTest, AWebDataFolderThatCannotBeMadeFailsTheStart) {
  stop_backend();
  const std::filesystem::path blocker = data_dir_ / "file";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  std::unique_ptr<detail::Backend> backend = make_backend(blocker / "web");
  const Status started = backend->start(host_, context_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "não foi possível criar a pasta de dados da página");
  EXPECT_FALSE(backend->create_window(window_config("main")));
}

// Its own process: GTK, once it has a display, keeps it.
TEST(GtkBackendStart, WithoutADisplayTheStartFailsWithAClearError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        FakeHost host;
        ApplicationContext context;
        std::unique_ptr<detail::Backend> backend = make_backend("/tmp/zr-gtk-no-display");
        const Status started = backend->start(host, context);
        std::fprintf(stderr, "%s\n", started ? "started" : started.error().describe().c_str());
        std::exit(started ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "não foi possível abrir a tela gráfica: DISPLAY não definido");
}

}  // namespace
}  // namespace zr::framework::gtk::test
