#pragma once
// The window system for users: GTK3 windows with WebKitGTK web views on the main thread.
#include <filesystem>
#include <memory>

#include "zr/framework/detail/backend.hpp"

namespace zr::framework::gtk {

// `web_data_dir` holds what the web views keep between runs (the page's local storage, caches);
// it is created owner-only when missing. The display is the environment's ($DISPLAY).
std::unique_ptr<detail::Backend> make_backend(std::filesystem::path web_data_dir);

}  // namespace zr::framework::gtk
