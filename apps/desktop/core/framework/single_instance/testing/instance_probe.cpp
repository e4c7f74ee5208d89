// A small program over the instance claim, for tests with several processes:
//
//   zr_single_instance_probe <folder> [--restart-on-handover] [arguments...]
//
// The first start prints "primary <pid>" and then one line "handover <cwd>|<arg>|<arg>..." for
// each later start, until SIGTERM. A later start prints "handed-over" and exits 0. With
// --restart-on-handover the first start replaces itself by exec at its first hand-over (keeping
// the pid, and whatever descriptors are not close-on-exec) and prints "primary <pid>" again.
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "instance_claim.hpp"

using namespace zr::framework::single_instance;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s <pasta> [--restart-on-handover] [argumentos...]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  const bool restart = !args.empty() && args[0] == "--restart-on-handover";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  auto paths = instance_paths(argv[1], "probe");
  if (!paths) {
    std::printf("error %s\n", paths.error().describe().c_str());
    return 1;
  }
  ClaimOptions options;
  options.paths = paths.value();
  options.handover = Handover{std::filesystem::current_path().string(), args};
  options.context = g_main_context_default();
  options.on_handover = [&](Handover handover) {
    std::string line = "handover " + handover.cwd;
    for (const std::string& arg : handover.args) line += "|" + arg;
    std::printf("%s\n", line.c_str());
    if (restart) {
      std::vector<char*> again{argv[0], argv[1], const_cast<char*>("--restarted")};
      again.push_back(nullptr);
      ::execv("/proc/self/exe", again.data());
      std::printf("error exec\n");
    }
  };
  auto claim = claim_instance(std::move(options));
  if (!claim) {
    std::printf("error %s\n", claim.error().describe().c_str());
    return 1;
  }
  if (std::holds_alternative<HandedOver>(claim.value())) {
    std::printf("handed-over\n");
    return 0;
  }
  std::printf("primary %d\n", static_cast<int>(::getpid()));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  claim.value() = HandedOver{};  // the primary goes: socket removed, lock freed
  g_main_loop_unref(loop);
  std::printf("stopped\n");
  return 0;
}
