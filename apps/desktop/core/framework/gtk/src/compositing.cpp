#include "zr/framework/gtk/compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace zr::framework::gtk {
namespace {

// Mesa's software rasterisers name themselves in their renderer text ("llvmpipe (LLVM 15.0.6,
// 256 bits)", "softpipe", "Software Rasterizer" of swrast); a hardware driver that merely uses
// LLVM says "LLVM" but never "llvmpipe".
constexpr std::array<std::string_view, 4> kSoftwareRenderers{"llvmpipe", "softpipe", "swrast", "software rasterizer"};

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<Compositing> compositing_named(std::string_view name) {
  if (name == "software") return Compositing::software;
  if (name == "accelerated") return Compositing::accelerated;
  return std::nullopt;
}

std::string_view compositing_name(Compositing mode) {
  return mode == Compositing::software ? "software" : "accelerated";
}

Compositing compositing_for_renderer(const std::optional<std::string>& renderer) {
  if (!renderer) return Compositing::software;
  const std::string text = lowercase(*renderer);
  if (text.find_first_not_of(" \t") == std::string::npos) return Compositing::software;
  for (std::string_view software : kSoftwareRenderers) {
    if (text.find(software) != std::string::npos) return Compositing::software;
  }
  return Compositing::accelerated;
}

}  // namespace zr::framework::gtk
