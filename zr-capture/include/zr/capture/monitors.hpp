#pragma once
// Monitors of the host: the mapping from the platform's output list to MonitorInfo records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zr/protocol/monitor_info.hpp"

namespace zr::capture {

using MonitorInfo = zr::protocol::MonitorInfo;

// One output as the platform describes it: its name and desktop rectangle.
struct OutputDesc {
  std::string name;  // raw bytes as the platform reports them
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool attached = true;  // only outputs that are part of the desktop get an id
};

// The monitors in enumeration order: running ids from 0 over the attached outputs, sizes never
// negative, primary exactly when the top-left corner is (0, 0).
std::vector<MonitorInfo> monitors_from_outputs(std::span<const OutputDesc> outputs);

// A platform name as valid UTF-8: invalid sequences become U+FFFD, trailing NULs are dropped.
std::string monitor_name_from_bytes(std::string_view raw);

}  // namespace zr::capture
