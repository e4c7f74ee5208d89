#pragma once
// How the web views composite their pages: through GL (layers drawn on the GPU), or in software
// (painted straight into the window). Without a GPU the GL path draws through a software
// rasteriser with a thread per core, which costs far more than painting in software does; so
// the machine's GL renderer decides, and a test may force either mode.
#include <optional>
#include <string>
#include <string_view>

namespace zr::framework::gtk {

enum class Compositing { software, accelerated };

// "software" and "accelerated"; nothing for any other name.
std::optional<Compositing> compositing_named(std::string_view name);
std::string_view compositing_name(Compositing mode);

// The mode for a machine whose GL renders with `renderer` (its GL_RENDERER text), or that has no
// usable GL (nothing): software for a software rasteriser or no GL, accelerated otherwise.
Compositing compositing_for_renderer(const std::optional<std::string>& renderer);

}  // namespace zr::framework::gtk
