#pragma once
// MonitorInfo: one monitor of the host, as carried in Ready.
#include <cstdint>
#include <string>

namespace zr::protocol {

struct MonitorInfo {
  std::uint32_t id = 0;   // running number; Ready.active, Frame.monitor and SwitchMonitor refer to it
  std::string name;       // the monitor's device name
  std::int32_t x = 0;     // left edge on the virtual desktop
  std::int32_t y = 0;     // top edge on the virtual desktop
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool primary = false;

  bool operator==(const MonitorInfo&) const = default;
};

}  // namespace zr::protocol
