// The application with the single-instance plug-in over the framework's recording backend:
//
//   zr_single_instance_app_probe [arguments...]
//
// The first start prints "primary <pid>" from its setup hook and one line "second <cwd>|<arg>..."
// for each later start, until SIGTERM asks it to exit. Every start prints "exit <code>" when
// its run ends (a later start: right after handing over).
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>

#include "fake_backend.hpp"
#include "running_app.hpp"
#include "zr/framework/plugins.hpp"

using namespace zr::framework;

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Builder builder;
  builder.plugin(std::make_shared<SingleInstancePlugin>([](AppHandle, std::vector<std::string> args, std::string cwd) {
    std::string line = "second " + cwd;
    for (const std::string& arg : args) line += "|" + arg;
    std::printf("%s\n", line.c_str());
  }));
  builder.setup([](AppHandle app) -> zr::Status {
    std::printf("primary %d\n", static_cast<int>(::getpid()));
    g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, SIGTERM,
        [](gpointer handle) -> gboolean {
          static_cast<AppHandle*>(handle)->exit(0);
          return G_SOURCE_REMOVE;
        },
        new AppHandle(app), [](gpointer handle) { delete static_cast<AppHandle*>(handle); });
    return {};
  });
  auto record = std::make_shared<testing::FakeRecord>();
  auto app = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record),
                           std::vector<std::string>(argv + 1, argv + argc));
  if (!app) {
    std::printf("error %s\n", app.error().describe().c_str());
    return 1;
  }
  const int code = app->run();
  std::printf("exit %d\n", code);
  return code;
}
