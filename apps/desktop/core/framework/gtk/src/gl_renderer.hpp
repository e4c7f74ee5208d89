#pragma once
// The GL renderer of an X display: what a GL context made there through EGL draws with.
#include <string>

#include "zr/base/result.hpp"

namespace zr::framework::gtk {

// The GL_RENDERER text of an OpenGL ES context made on `display_name` through EGL, on an X
// connection of its own that is closed again (so nothing of it stays for the web views' own
// EGL use); an error saying why when the display offers no usable GL.
Result<std::string> probe_gl_renderer(const std::string& display_name);

}  // namespace zr::framework::gtk
