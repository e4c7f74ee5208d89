#include "zr/base/result.hpp"

#include <gtest/gtest.h>

namespace zr {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail("não é um dígito", std::string(1, c));
  return c - '0';
}

Status check(bool good) {
  if (!good) return fail(Error{"ruim"});
  return {};
}

TEST(Result, CarriesValueOrError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "não é um dígito");
  EXPECT_EQ(bad.error().describe(), "não é um dígito: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, VoidStatus) {
  EXPECT_TRUE(check(true).ok());
  ASSERT_FALSE(check(false).ok());
  EXPECT_EQ(check(false).error().describe(), "ruim");
}

TEST(Result, CustomErrorType) {
  enum class Code { kA, kB };
  Result<std::string, Code> r = fail(Code::kB);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), Code::kB);
  Result<std::string, Code> v = std::string("x");
  EXPECT_EQ(*v, "x");
}

}  // namespace
}  // namespace zr
