// The entry of every tray test binary: the tests run on a session bus of their own, started by
// dbus-run-session around this same program, never on the bus of the desktop they run on.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb_server.hpp"

namespace {

constexpr const char* kMarker = "ZR_TEST_PRIVATE_BUS";

// Without dbus-run-session a developer's machine skips every test; CI fails instead.
class NoBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_SKIP() << "dbus-run-session não está disponível (pacote dbus)"; }
};

bool listing_only(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!listing_only(argc, argv) && !std::getenv(kMarker)) {
    ::setenv(kMarker, "1", 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "dbus-run-session não pôde ser iniciado: %s\n", std::strerror(errno));
    if (zr::capture::testing::running_in_ci()) return 1;
    ::testing::AddGlobalTestEnvironment(new NoBusEnvironment);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
