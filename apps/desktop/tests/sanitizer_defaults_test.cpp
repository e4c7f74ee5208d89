// The sanitized program's own defaults for the sanitizers (linked in here as they are into the
// program): the one false report of the undefined-behaviour sanitizer they exempt is named in a
// file the runtime can read, a vptr fault anywhere else still ends the process, and the leak
// checker leaves out the libraries under GTK and WebKit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

extern "C" const char* __ubsan_default_options();
extern "C" const char* __lsan_default_suppressions();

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

TEST(SanitizerDefaults, TheLeakCheckerLeavesOutTheLibrariesUnderGtkAndWebKit) {
  const std::string suppressions = __lsan_default_suppressions();
  for (const char* line : {"\nleak:libfontconfig.so\n", "\nleak:libjavascriptcoregtk-4.1.so\n"}) {
    EXPECT_NE(suppressions.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(suppressions.find("zr::"), std::string::npos) << "nothing of ours is left out";
}

TEST(SanitizerDefaultsDeathTest, AnyOtherVptrFaultStillEndsTheProcess) {
  Sound sound;
  const void* address = &sound;
  EXPECT_DEATH(corners_of(static_cast<const Shape*>(address)), "runtime error: member call on address");
}

}  // namespace
