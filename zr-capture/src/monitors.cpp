#include "zr/capture/monitors.hpp"

#include <cstdint>

namespace zr::capture {
namespace {

// Width or height of an edge pair; computed wide so extreme edges cannot overflow.
std::uint32_t extent(std::int32_t low, std::int32_t high) {
  const std::int64_t size = std::int64_t{high} - std::int64_t{low};
  return size < 0 ? 0u : static_cast<std::uint32_t>(size);
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string monitor_name_from_bytes(std::string_view raw) {
  while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto lead = static_cast<std::uint8_t>(raw[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
      length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, min = 0x10000;
    }
    bool valid = length != 0 && i + length <= raw.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(raw[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      append_utf8(out, cp);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::vector<MonitorInfo> monitors_from_outputs(std::span<const OutputDesc> outputs) {
  std::vector<MonitorInfo> monitors;
  for (const OutputDesc& output : outputs) {
    if (!output.attached) continue;
    MonitorInfo info;
    info.id = static_cast<std::uint32_t>(monitors.size());
    info.name = monitor_name_from_bytes(output.name);
    info.x = output.left;
    info.y = output.top;
    info.w = extent(output.left, output.right);
    info.h = extent(output.top, output.bottom);
    info.primary = output.left == 0 && output.top == 0;
    monitors.push_back(std::move(info));
  }
  return monitors;
}

}  // namespace zr::capture
