/*
 * Opens a separate connection to the X display, makes a short-lived OpenGL ES 2 context on it
 * through EGL and reads the name of the renderer behind it. A step that fails ends the probe with
 * an error giving the reason. Holders clean up on the return paths in reverse order of creation,
 * so the EGL session ends before the X connection it runs on closes.
 */
#include "gl_renderer.hpp"

#include <cstdio>
#include <memory>

// Our headers first: Xlib defines a Status macro.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

namespace zr::framework::gtk {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// An initialised EGL display, terminated (with the thread's EGL state) when it goes.
class EglSession {
 public:
  explicit EglSession(EGLDisplay display) : display_(display) {}
  ~EglSession() {
    // A context that is still current is only marked for deletion, so it is released from the
    // thread before it is destroyed.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
    eglReleaseThread();
  }
  EglSession(const EglSession&) = delete;
  EglSession& operator=(const EglSession&) = delete;

  EGLDisplay display() const { return display_; }
  // Takes over the context, which the destructor then destroys before it terminates the display.
  void own(EGLContext context) { context_ = context; }

 private:
  EGLDisplay display_;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// eglGetError describes the thread's latest EGL call and resets the code as it is read, so a
// second read would show success (0x3000).
std::string egl_error() {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(eglGetError()));
  return text;
}

}  // namespace

Result<std::string> probe_gl_renderer(const std::string& display_name) {
  const std::unique_ptr<Display, DisplayCloser> x(XOpenDisplay(display_name.c_str()));
  if (!x) return fail("sem GL utilizável", "a tela " + display_name + " não abriu");
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x.get(), nullptr);
  if (display == EGL_NO_DISPLAY) return fail("sem GL utilizável", "EGL não atende a tela X (" + egl_error() + ")");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return fail("sem GL utilizável", "EGL não iniciou (" + egl_error() + ")");
  // Created only once eglInitialize has succeeded; the returns above have no EGL session to end,
  // just the X connection.
  EglSession session(display);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("sem GL utilizável", "EGL sem OpenGL ES (" + egl_error() + ")");
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count is tested as well.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
    return fail("sem GL utilizável", "nenhuma configuração OpenGL ES 2 (" + egl_error() + ")");
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return fail("sem GL utilizável", "contexto OpenGL ES recusado (" + egl_error() + ")");
  session.own(context);
  // A context without a surface is enough to ask what draws: a one-pixel buffer where the
  // display cannot make one current without.
  EGLSurface surface = EGL_NO_SURFACE;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surface_attributes);
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(display, surface, surface, context)) {
      // EglSession does not own the surface, so this function destroys it both here and after the
      // name is read.
      if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
      return fail("sem GL utilizável", "contexto OpenGL ES sem uso (" + egl_error() + ")");
    }
  }
  // glGetString needs a current context and returns memory that belongs to GL, so the text is
  // copied before the context is released. A null result becomes the empty text refused below.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string text = renderer ? renderer : "";
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  if (text.empty()) return fail("sem GL utilizável", "o contexto não diz seu renderizador");
  return text;
}

}  // namespace zr::framework::gtk
