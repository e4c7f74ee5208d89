// Start-ups that cannot succeed, in the real program: each ends at once with exit code 1 and
// a line on its output that says why, on both window systems. (A data directory that cannot be
// made without windows and a bad --headless value are the shell's program tests; the context
// thread's failure, exit code 101, has no way in from outside the program, and the entry's own
// tests cover it.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "loopback.hpp"
#include "program_env.hpp"
#include "xvfb_server.hpp"
#include "zr/shell/testing/temp_dir.hpp"

namespace zr::program_test {
namespace {

using namespace std::chrono_literals;
using shell::testing::TempDir;

enum class WindowSystem { gtk, headless };

struct Row {
  const char* what;
  WindowSystem windows;
  // Prepares the data directory (or returns another one) and the run.
  std::function<std::filesystem::path(const TempDir& data, ProgramOptions& options)> prepare;
  const char* says;
};

std::filesystem::path under_a_file(const TempDir& data, ProgramOptions&) {
  std::ofstream(data.path() / "arquivo") << "x";
  return data.path() / "arquivo" / "dados";
}

std::filesystem::path key_cannot_be_written(const TempDir& data, ProgramOptions&) {
  write_settings(data.path());
  data.block_writes_of("identity.key");
  return data.path();
}

std::filesystem::path bridge_cannot_bind(const TempDir& data, ProgramOptions& options) {
  write_settings(data.path());
  options.set_env.push_back({"LD_PRELOAD", ZR_REFUSE_BIND});
  options.set_env.push_back({"ZR_REFUSE_BIND_PORT", "0"});
  // The sanitizers' runtime must otherwise be the first library loaded.
  options.set_env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
  return data.path();
}

std::filesystem::path no_display(const TempDir& data, ProgramOptions& options) {
  write_settings(data.path());
  options.unset_env.push_back("DISPLAY");
  std::erase_if(options.set_env, [](const auto& entry) { return entry.first == "DISPLAY"; });
  return data.path();
}

TEST(FatalStart, EndsWithExitCodeOneAndSaysWhy) {
  const Row rows[] = {
      {"a file where the data directory should be", WindowSystem::gtk, under_a_file,
       "falha ao iniciar o Zavel Remote: não foi possível criar a pasta de dados da página"},
      {"an identity key that cannot be written", WindowSystem::headless, key_cannot_be_written,
       "falha na preparação do aplicativo: gravando identity.key"},
      {"an identity key that cannot be written", WindowSystem::gtk, key_cannot_be_written,
       "falha na preparação do aplicativo: gravando identity.key"},
      {"a bridge that cannot bind", WindowSystem::headless, bridge_cannot_bind,
       "falha na preparação do aplicativo: bridge local"},
      {"a bridge that cannot bind", WindowSystem::gtk, bridge_cannot_bind,
       "falha na preparação do aplicativo: bridge local"},
      {"no display", WindowSystem::gtk, no_display,
       "falha ao iniciar o Zavel Remote: não foi possível abrir a tela gráfica: DISPLAY não definido"},
  };
  std::string why;
  const std::string display = test_display(&why);
  if (display.empty() && capture::testing::running_in_ci()) FAIL() << "the GTK rows need Xvfb in CI: " << why;
  std::filesystem::create_directories(kArtefactDir);
  int index = 0;
  for (const Row& row : rows) {
    const bool gtk = row.windows == WindowSystem::gtk;
    SCOPED_TRACE(std::string(row.what) + (gtk ? " (GTK)" : " (sem janelas)"));
    if (gtk && display.empty()) {
      std::printf("skipped without Xvfb: %s\n", row.what);
      continue;
    }
    TempDir data;
    TempDir home;
    ProgramOptions options =
        program_options(data.path(), home.path(), std::filesystem::path(kArtefactDir) /
                                                      ("fatal-start-" + std::to_string(index++) + ".log"));
    if (gtk) {
      options.set_env.push_back({"DISPLAY", display});
    } else {
      // The page server on a port of its own, so only the bridge asks the system for one.
      options.args = {"--headless", "127.0.0.1:" + std::to_string(free_loopback_port())};
    }
    const std::filesystem::path data_dir = row.prepare(data, options);
    std::erase_if(options.set_env, [](const auto& entry) { return entry.first == "ZAVEL_REMOTE_DATA_DIR"; });
    options.set_env.push_back({"ZAVEL_REMOTE_DATA_DIR", data_dir.string()});

    auto program = ProgramRun::start(options, &why);
    ASSERT_TRUE(program) << why;
    const auto status = program->wait_exit(30s);
    ASSERT_TRUE(status) << "still running\n" << program->output();
    EXPECT_EQ(*status, (ExitStatus{1, 0})) << describe(*status) << "\n" << program->output();
    EXPECT_NE(program->output().find(row.says), std::string::npos) << program->output();
  }
}

}  // namespace
}  // namespace zr::program_test
