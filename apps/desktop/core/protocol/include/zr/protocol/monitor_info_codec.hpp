#pragma once
// Compact binary form of MonitorInfo: id, name, x, y, w, h, primary (29 + the name's length).
#include <cstdint>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/protocol/compact_reader.hpp"
#include "zr/protocol/compact_writer.hpp"
#include "zr/protocol/monitor_info.hpp"

namespace zr::protocol {

std::uint64_t monitor_info_compact_size(const MonitorInfo& monitor);
void monitor_info_write_compact(const MonitorInfo& monitor, CompactWriter& out);
Result<MonitorInfo, DecodeError> monitor_info_from_compact(CompactReader& in);
// `count` records whose count the caller has read already.
Result<std::vector<MonitorInfo>, DecodeError> monitor_infos_from_compact(CompactReader& in, std::uint64_t count);

}  // namespace zr::protocol
