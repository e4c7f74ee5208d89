#include "zr/base/log.hpp"

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(Log, OneLoggerPerTargetWithDefaultInfoLevel) {
  auto a = log::get(log::kSession);
  auto b = log::get(log::kSession);
  auto c = log::get(log::kSignal);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(a->name(), "zavel_remote_lib::session");
  if (std::getenv("SPDLOG_LEVEL") == nullptr) {
    EXPECT_EQ(a->level(), spdlog::level::info);
  }
}

}  // namespace
}  // namespace zr
