#include "zr/framework/gtk/compositing.hpp"

#include <gtest/gtest.h>

namespace zr::framework::gtk {
namespace {

TEST(Compositing, SoftwareRasterisersAndNoGlCompositeInSoftware) {
  struct Case {
    std::optional<std::string> renderer;
    Compositing mode;
  };
  const Case cases[] = {
      // Mesa's software rasterisers, as their renderer texts read.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::software},
      {"LLVMPIPE (LLVM 11.0.1, 128 bits)", Compositing::software},
      {"softpipe", Compositing::software},
      {"Gallium 0.4 on softpipe", Compositing::software},
      {"Mesa swrast", Compositing::software},
      {"Software Rasterizer", Compositing::software},
      // No usable GL, or a context that does not say what draws.
      {std::nullopt, Compositing::software},
      {"", Compositing::software},
      {"  ", Compositing::software},
      // Hardware drivers, also those built on LLVM, and GPUs lent to virtual machines.
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::accelerated},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Compositing::accelerated},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::accelerated},
      {"virgl (NVIDIA GeForce GTX 1080)", Compositing::accelerated},
      {"SVGA3D; build: RELEASE;  LLVM;", Compositing::accelerated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compositing_for_renderer(c.renderer), c.mode) << (c.renderer ? *c.renderer : "(no GL)");
  }
}

TEST(Compositing, ModesByName) {
  for (Compositing mode : {Compositing::software, Compositing::accelerated}) {
    EXPECT_EQ(compositing_named(compositing_name(mode)), mode);
  }
  for (const char* other : {"", "Software", "hardware", "auto", "software "}) {
    EXPECT_EQ(compositing_named(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace zr::framework::gtk
