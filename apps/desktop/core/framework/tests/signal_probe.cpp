// The application with the process plug-in over the recording backend, for the tests of the
// termination signals:
//
//   zr_framework_signal_probe [--slow-stop]
//
// Prints "ready" from its setup hook and "exit <code>" when its run ends. With --slow-stop its
// exit hook prints "stopping" and then takes a minute, as an orderly stop that hangs would. The
// log lines come on the same output.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "fake_backend.hpp"
#include "running_app.hpp"
#include "zr/base/log.hpp"
#include "zr/framework/plugins.hpp"

using namespace zr::framework;

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zr::log::init(zr::log::Setup{zr::log::Output::standard_output, zr::log::Colour::automatic});
  const bool slow_stop = argc > 1 && std::string_view(argv[1]) == "--slow-stop";
  Builder builder;
  builder.plugin(std::make_shared<ProcessPlugin>());
  builder.setup([](AppHandle) -> zr::Status {
    std::printf("ready\n");
    return {};
  });
  builder.on_exit([slow_stop](AppHandle) {
    if (!slow_stop) return;
    std::printf("stopping\n");
    std::this_thread::sleep_for(std::chrono::minutes(1));
  });
  auto record = std::make_shared<testing::FakeRecord>();
  auto app = builder.build(testing::test_context(), std::make_unique<testing::FakeBackend>(record), {});
  if (!app) {
    std::printf("error %s\n", app.error().describe().c_str());
    return 1;
  }
  const int code = app->run();
  std::printf("exit %d\n", code);
  return code;
}
