// The sanitized program's own defaults for the undefined-behaviour sanitizer (linked in here as
// they are into the program): the one false report they exempt is named in a file the runtime
// can read, and a vptr fault anywhere else still ends the process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

extern "C" const char* __ubsan_default_options();

namespace {

struct Shape {
  virtual ~Shape() = default;
  virtual int corners() const { return 4; }
};
struct Sound {
  virtual ~Sound() = default;
  virtual int loudness() const { return 9; }
};

// Out of line, so the call goes through the object's vptr, where the check sits.
[[gnu::noinline]] int corners_of(const Shape* shape) { return shape->corners(); }

TEST(SanitizerDefaults, TheExemptReportIsNamedInAFileTheRuntimeReads) {
  const std::string options = __ubsan_default_options();
  const std::string key = "suppressions=";
  ASSERT_EQ(options.rfind(key, 0), 0u) << options;
  std::ifstream file(options.substr(key.size()));
  ASSERT_TRUE(file) << options;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "vptr:std::_Sp_counted_base<*>::_M_release_last_use\n");
}

TEST(SanitizerDefaultsDeathTest, AnyOtherVptrFaultStillEndsTheProcess) {
  Sound sound;
  const void* address = &sound;
  EXPECT_DEATH(corners_of(static_cast<const Shape*>(address)), "runtime error: member call on address");
}

}  // namespace
