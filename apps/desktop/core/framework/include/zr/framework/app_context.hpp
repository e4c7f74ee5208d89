#pragma once
// The built-in configuration the application hands the framework before it is built: product
// identity, the windows that exist from the start, the updater's settings, the operations the
// page may call, the page files and the default icon.
#include <optional>
#include <string>
#include <vector>

#include "zr/framework/asset_bundle.hpp"
#include "zr/framework/capabilities.hpp"
#include "zr/framework/types.hpp"

namespace zr::framework {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the feed addresses
  std::string public_key;              // Base64 of the two-line public-key text
  std::string install_mode;            // "passive"
};

struct PackageDescription {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain application identifier; names the data directory
  std::vector<WindowConfig> windows;
  UpdaterSettings updater;
  PackageDescription package;
  CapabilityList capabilities;
  AssetBundle assets;
  std::optional<Icon> default_icon;
  // Extra response headers for every asset (the content-security policy).
  std::vector<std::pair<std::string, std::string>> asset_headers;
};

}  // namespace zr::framework
