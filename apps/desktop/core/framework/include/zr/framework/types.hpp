#pragma once
// Plain records of the framework layer: window settings, what a window reports about itself,
// icons. Value types; nothing here touches GTK.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zr::framework {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// How a window is made. Unset settings keep the framework's defaults.
struct WindowConfig {
  std::string label;                // "main", "session-<id>"
  std::string title;
  std::string page = "index.html";  // a path of the asset bundle
  Size inner{800, 600};
  std::optional<Size> min_inner;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  // Off: the web view composites in software. Cheaper in memory for a page that mostly stands
  // still (without a GPU the accelerated path renders through a software GL of its own).
  bool accelerated_compositing = true;
  bool operator==(const WindowConfig&) const = default;
};

// What a window says of itself (the headless backend lists these for tests).
struct WindowInfo {
  std::string label;
  std::string title;
  bool visible = true;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool operator==(const WindowInfo&) const = default;
};

// A straight RGBA image, rows top to bottom.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Icon&) const = default;
};

}  // namespace zr::framework
