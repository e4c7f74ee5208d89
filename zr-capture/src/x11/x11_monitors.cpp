#include "zr/capture/x11_backend.hpp"  // before Xlib, which defines Status
#include "x11/x11_monitors.hpp"

#include <memory>

#include <X11/extensions/Xrandr.h>

#include "x11/xlib_support.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::capture::x11 {
namespace {

struct MonitorsFree {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};
struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

}  // namespace

std::vector<OutputDesc> read_outputs(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return {};
  // Monitors are RandR 1.5.
  if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) return {};

  int count = 0;
  ErrorTrap trap(display);
  std::unique_ptr<XRRMonitorInfo, MonitorsFree> monitors(
      XRRGetMonitors(display, DefaultRootWindow(display), True, &count));
  if (!monitors || trap.check("XRRGetMonitors")) return {};

  std::vector<OutputDesc> outputs;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors.get()[i];
    OutputDesc output;
    if (m.name != None) {
      std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, m.name));
      if (name) output.name = name.get();
    }
    output.left = m.x;
    output.top = m.y;
    // X coordinates and sizes are 16-bit on the wire: these sums cannot overflow.
    output.right = m.x + m.width;
    output.bottom = m.y + m.height;
    output.attached = true;  // only active monitors were asked for
    outputs.push_back(std::move(output));
  }
  return outputs;
}

std::vector<MonitorInfo> list_monitors(const std::string& display_name) {
  auto connection = Connection::open(display_name);
  if (!connection) return {};
  const std::vector<OutputDesc> outputs = read_outputs(connection->display());
  if (connection->lost()) return {};
  return monitors_from_outputs(outputs);
}

}  // namespace zr::capture::x11
