// The tests of this binary share one private Xvfb with GTK opened on it (GTK opens its display
// once per process).
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "xvfb_server.hpp"

namespace {

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    server_ = zr::capture::testing::XvfbServer::start(640, 480, &why);
    if (!server_) {
      if (zr::capture::testing::running_in_ci()) GTEST_FAIL() << "Xvfb: " << why;
      GTEST_SKIP() << "Xvfb: " << why;
    }
    ::setenv("DISPLAY", server_->display_name().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus started on the private bus
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK could not open " << server_->display_name();
  }

 private:
  std::optional<zr::capture::testing::XvfbServer> server_;
};

[[maybe_unused]] ::testing::Environment* const display_environment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
