#include "zr/shell/update/update_settings.hpp"

#include <map>

#include <gtest/gtest.h>

#include "zr/framework/updater/signature.hpp"

namespace zr::shell::update {
namespace {

TEST(UpdateSettings, BuiltInFeedAndKey) {
  const auto settings = built_in_updater_settings();
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_TRUE(settings.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(settings.endpoints[0].ends_with("/releases/latest.json"));
  EXPECT_EQ(settings.public_key.size(), 152u);
  EXPECT_TRUE(framework::updater::read_public_key(settings.public_key).ok());
  EXPECT_EQ(settings.install_mode, "passive");
}

TEST(UpdateSettings, TestOverrideOnlyWhereTheBuildAllowsIt) {
  const std::map<std::string, std::string> env = {{"ZAVEL_UPDATE_TEST_FEED", "https://127.0.0.1:9/latest.json"},
                                                  {"ZAVEL_UPDATE_TEST_KEY", "a2V5"},
                                                  {"ZAVEL_UPDATE_TEST_CA", "/tmp/ca.pem"}};
  const Getenv getenv = [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  const auto built_in = built_in_updater_settings();
  const auto effective = effective_updater_settings(built_in, getenv);
  if (test_override_allowed()) {
    EXPECT_EQ(effective.settings.endpoints, std::vector<std::string>{"https://127.0.0.1:9/latest.json"});
    EXPECT_EQ(effective.settings.public_key, "a2V5");
    EXPECT_EQ(effective.extra_ca_file, std::filesystem::path("/tmp/ca.pem"));
  } else {
    EXPECT_EQ(effective.settings.endpoints, built_in.endpoints);
    EXPECT_EQ(effective.settings.public_key, built_in.public_key);
    EXPECT_FALSE(effective.extra_ca_file.has_value());
  }
  const auto untouched = effective_updater_settings(built_in, [](const char*) -> const char* { return nullptr; });
  EXPECT_EQ(untouched.settings.endpoints, built_in.endpoints);
}

}  // namespace
}  // namespace zr::shell::update
