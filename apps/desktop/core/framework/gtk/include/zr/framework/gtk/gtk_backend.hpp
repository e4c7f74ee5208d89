#pragma once
// The window system for users: GTK3 windows with WebKitGTK web views on the main thread.
#include <filesystem>
#include <memory>
#include <optional>

#include "zr/framework/detail/backend.hpp"
#include "zr/framework/gtk/compositing.hpp"

namespace zr::framework::gtk {

// `web_data_dir` holds what the web views keep between runs (the page's local storage, caches);
// it is created owner-only when missing. The display is the environment's ($DISPLAY). The web
// views composite as the display's GL renderer suits (logged once at the start), or as
// `forced_compositing` says; a window made to composite in software stays so either way.
std::unique_ptr<detail::Backend> make_backend(std::filesystem::path web_data_dir,
                                              std::optional<Compositing> forced_compositing = std::nullopt);

}  // namespace zr::framework::gtk
