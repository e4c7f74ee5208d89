#include "zr/protocol/monitor_info_codec.hpp"

#include "try_read.hpp"

namespace zr::protocol {

std::uint64_t monitor_info_compact_size(const MonitorInfo& monitor) {
  return 4 + compact_text_size(monitor.name) + 4 * 4 + 1;
}

void monitor_info_write_compact(const MonitorInfo& monitor, CompactWriter& out) {
  out.u32(monitor.id);
  out.text(monitor.name);
  out.i32(monitor.x);
  out.i32(monitor.y);
  out.u32(monitor.w);
  out.u32(monitor.h);
  out.boolean(monitor.primary);
}

Result<MonitorInfo, DecodeError> monitor_info_from_compact(CompactReader& in) {
  ZR_TRY_READ(id, in.u32());
  ZR_TRY_READ(name, in.text());
  ZR_TRY_READ(x, in.i32());
  ZR_TRY_READ(y, in.i32());
  ZR_TRY_READ(w, in.u32());
  ZR_TRY_READ(h, in.u32());
  ZR_TRY_READ(primary, in.boolean());
  return MonitorInfo{id, std::move(name), x, y, w, h, primary};
}

Result<std::vector<MonitorInfo>, DecodeError> monitor_infos_from_compact(CompactReader& in, std::uint64_t count) {
  return in.elements<MonitorInfo>(count, monitor_info_from_compact);
}

}  // namespace zr::protocol
