#include "zr/protocol/host_msg.hpp"

#include "encode_exact.hpp"
#include "try_read.hpp"
#include "zr/protocol/compact_reader.hpp"
#include "zr/protocol/monitor_info_codec.hpp"

namespace zr::protocol {
namespace {

constexpr std::uint32_t kVariants = std::variant_size_v<HostMsg>;

std::uint64_t optional_text_size(const std::optional<std::string>& text) {
  return text ? 1 + compact_text_size(*text) : 1;
}

void write_optional_text(CompactWriter& out, const std::optional<std::string>& text) {
  out.option_tag(text.has_value());
  if (text) out.text(*text);
}

// Size and write of each variant's fields (the index is added around them).
struct Fields {
  CompactWriter* out = nullptr;

  std::uint64_t size(const host::AuthRequired&) const { return 0; }
  std::uint64_t size(const host::AuthResult&) const { return 1; }
  std::uint64_t size(const host::Ready& m) const {
    std::uint64_t total = 8 + 4 + kPermissionsCompactSize + optional_text_size(m.host_alias) +
                          optional_text_size(m.host_mac);
    for (const auto& monitor : m.monitors) total += monitor_info_compact_size(monitor);
    return total;
  }
  std::uint64_t size(const host::Frame& m) const { return 5 * 4 + 1 + compact_bytes_size(m.jpeg); }
  std::uint64_t size(const host::Cursor&) const { return 4 + 4 + 1; }
  std::uint64_t size(const host::Clipboard& m) const { return compact_text_size(m.text); }
  std::uint64_t size(const host::End& m) const { return compact_text_size(m.reason); }

  void write(const host::AuthRequired&) const {}
  void write(const host::AuthResult& m) const { out->boolean(m.ok); }
  void write(const host::Ready& m) const {
    out->u64(m.monitors.size());
    for (const auto& monitor : m.monitors) monitor_info_write_compact(monitor, *out);
    out->u32(m.active);
    permissions_write_compact(m.permissions, *out);
    write_optional_text(*out, m.host_alias);
    write_optional_text(*out, m.host_mac);
  }
  void write(const host::Frame& m) const {
    out->u32(m.monitor);
    out->u32(m.x);
    out->u32(m.y);
    out->u32(m.w);
    out->u32(m.h);
    out->boolean(m.keyframe);
    out->byte_sequence(m.jpeg);
  }
  void write(const host::Cursor& m) const {
    out->i32(m.x);
    out->i32(m.y);
    out->boolean(m.visible);
  }
  void write(const host::Clipboard& m) const { out->text(m.text); }
  void write(const host::End& m) const { out->text(m.reason); }
};

using Read = Result<HostMsg, DecodeError>;

Read read_ready(CompactReader& in) {
  ZR_TRY_READ(count, in.u64());
  ZR_TRY_READ(monitors, monitor_infos_from_compact(in, count));
  ZR_TRY_READ(active, in.u32());
  ZR_TRY_READ(permissions, permissions_from_compact(in));
  ZR_TRY_READ(host_alias, in.optional_text());
  ZR_TRY_READ(host_mac, in.optional_text());
  return HostMsg(host::Ready{std::move(monitors), active, permissions, std::move(host_alias), std::move(host_mac)});
}

Read read_frame(CompactReader& in) {
  ZR_TRY_READ(monitor, in.u32());
  ZR_TRY_READ(x, in.u32());
  ZR_TRY_READ(y, in.u32());
  ZR_TRY_READ(w, in.u32());
  ZR_TRY_READ(h, in.u32());
  ZR_TRY_READ(keyframe, in.boolean());
  ZR_TRY_READ(jpeg, in.byte_sequence());
  return HostMsg(host::Frame{monitor, x, y, w, h, keyframe, std::move(jpeg)});
}

Read read_cursor(CompactReader& in) {
  ZR_TRY_READ(x, in.i32());
  ZR_TRY_READ(y, in.i32());
  ZR_TRY_READ(visible, in.boolean());
  return HostMsg(host::Cursor{x, y, visible});
}

}  // namespace

std::uint64_t host_msg_compact_size(const HostMsg& msg) {
  return 4 + std::visit([](const auto& m) { return Fields{}.size(m); }, msg);
}

void host_msg_write_compact(const HostMsg& msg, CompactWriter& out) {
  out.variant_index(static_cast<std::uint32_t>(msg.index()));
  std::visit([&](const auto& m) { Fields{&out}.write(m); }, msg);
}

Bytes encode_compact(const HostMsg& msg) { return encode_exact(msg, host_msg_compact_size, host_msg_write_compact); }

Result<HostMsg, DecodeError> host_msg_from_compact(ByteView input) {
  CompactReader in(input);
  ZR_TRY_READ(index, in.variant_index(kVariants));
  switch (index) {
    case 0:
      return HostMsg(host::AuthRequired{});
    case 1: {
      ZR_TRY_READ(ok, in.boolean());
      return HostMsg(host::AuthResult{ok});
    }
    case 2:
      return read_ready(in);
    case 3:
      return read_frame(in);
    case 4:
      return read_cursor(in);
    case 5: {
      ZR_TRY_READ(text, in.text());
      return HostMsg(host::Clipboard{std::move(text)});
    }
    default: {  // 6: the index was checked against kVariants
      ZR_TRY_READ(reason, in.text());
      return HostMsg(host::End{std::move(reason)});
    }
  }
}

}  // namespace zr::protocol
