#pragma once
// The built-in configuration handed to the framework before it is built: product identity, the
// main window, the updater's settings, the package description, the operations the page may
// call, the page's files with their content-security policy, and the default icon.
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/framework/asset_bundle.hpp"

namespace zr::shell {

// Reverse-domain name of the application; it names the per-user data directory.
inline constexpr std::string_view kIdentifier = "remote.zavel.client";
static_assert(kIdentifier.size() == 19);
inline constexpr std::string_view kPackageName = "zavel-remote";
inline constexpr std::string_view kDescription = "Zavel Remote — acesso remoto da Zavel";
static_assert(kDescription.size() == 39);

// Fails only on a constant that does not parse (the version, a window-label pattern, the
// policy text), which a correct build never has.
Result<framework::ApplicationContext> build_context(framework::AssetBundle assets);

}  // namespace zr::shell
