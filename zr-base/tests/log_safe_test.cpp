#include "zr/base/log_safe.hpp"

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(LogSafe, ControlCharactersAreEscaped) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"123456789", "123456789"},
      {"a\nb\r\x1b[31m\x7f", "a\\x0ab\\x0d\\x1b[31m\\x7f"},
      {"a\nb\x1b[31m\x7f", "a\\x0ab\\x1b[31m\\x7f"},
      {"sessão ok", "sessão ok"},  // bytes beyond ASCII stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(log_safe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zr
