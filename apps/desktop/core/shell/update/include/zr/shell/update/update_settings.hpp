#pragma once
// The updater's built-in settings: the feed on the service host, the release public key and
// the install mode. Builds made for tests (ZR_UPDATE_TEST_OVERRIDE, on except in Release builds)
// also take ZAVEL_UPDATE_TEST_FEED, ZAVEL_UPDATE_TEST_KEY and ZAVEL_UPDATE_TEST_CA
// from the environment, so that a whole program can be updated from a loopback feed; a release
// build ignores them with a warning.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "zr/framework/app_context.hpp"

namespace zr::shell::update {

inline constexpr std::string_view kUpdateFeedUrl = "https://signal.zavel.remote/releases/latest.json";
// Base64 of the release public key's two-line text; the matching secret key signs releases.
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHJlbGVhc2UgcHVibGljIGtleSA1MzIyYWE1MWY2NjQwOGUwClJXUlRJcXBSOW1RSTRJY3ZZQVlRVGZVRHZSY3VvRjh4"
    "dGJ3dVJUU05PbmdFYlBnN3dQSXNhdys4Cg==";
inline constexpr std::string_view kInstallMode = "passive";

framework::UpdaterSettings built_in_updater_settings();

using Getenv = std::function<const char*(const char*)>;

struct EffectiveSettings {
  framework::UpdaterSettings settings;
  std::optional<std::filesystem::path> extra_ca_file;
};

// The settings an update check uses: `built_in`, or the test override where this build allows it.
EffectiveSettings effective_updater_settings(const framework::UpdaterSettings& built_in, const Getenv& getenv);
bool test_override_allowed();

}  // namespace zr::shell::update
