#include "zr/protocol/viewer_msg.hpp"

#include "encode_exact.hpp"
#include "try_read.hpp"
#include "zr/protocol/compact_reader.hpp"

namespace zr::protocol {
namespace {

constexpr std::uint32_t kVariants = std::variant_size_v<ViewerMsg>;

// Size and write of each variant's fields (the index is added around them).
struct Fields {
  CompactWriter* out = nullptr;

  std::uint64_t size(const viewer::Auth& m) const { return compact_text_size(m.password); }
  std::uint64_t size(const viewer::MouseMove&) const { return 8; }
  std::uint64_t size(const viewer::MouseButton&) const { return 1 + 1 + 8; }
  std::uint64_t size(const viewer::Wheel&) const { return 16; }
  std::uint64_t size(const viewer::Key& m) const { return compact_text_size(m.code) + 1; }
  std::uint64_t size(const viewer::Clipboard& m) const { return compact_text_size(m.text); }
  std::uint64_t size(const viewer::SwitchMonitor&) const { return 4; }
  std::uint64_t size(const viewer::Keyframe&) const { return 0; }
  std::uint64_t size(const viewer::Quality&) const { return 1; }
  std::uint64_t size(const viewer::End&) const { return 0; }

  void write(const viewer::Auth& m) const { out->text(m.password); }
  void write(const viewer::MouseMove& m) const {
    out->i32(m.x);
    out->i32(m.y);
  }
  void write(const viewer::MouseButton& m) const {
    out->u8(m.button);
    out->boolean(m.down);
    out->i32(m.x);
    out->i32(m.y);
  }
  void write(const viewer::Wheel& m) const {
    out->i32(m.dx);
    out->i32(m.dy);
    out->i32(m.x);
    out->i32(m.y);
  }
  void write(const viewer::Key& m) const {
    out->text(m.code);
    out->boolean(m.down);
  }
  void write(const viewer::Clipboard& m) const { out->text(m.text); }
  void write(const viewer::SwitchMonitor& m) const { out->u32(m.id); }
  void write(const viewer::Keyframe&) const {}
  void write(const viewer::Quality& m) const { out->u8(m.value); }
  void write(const viewer::End&) const {}
};

using Read = Result<ViewerMsg, DecodeError>;

Read read_mouse_button(CompactReader& in) {
  ZR_TRY_READ(button, in.u8());  // any value; bounding it is the host's business
  ZR_TRY_READ(down, in.boolean());
  ZR_TRY_READ(x, in.i32());
  ZR_TRY_READ(y, in.i32());
  return ViewerMsg(viewer::MouseButton{button, down, x, y});
}

Read read_wheel(CompactReader& in) {
  ZR_TRY_READ(dx, in.i32());
  ZR_TRY_READ(dy, in.i32());
  ZR_TRY_READ(x, in.i32());
  ZR_TRY_READ(y, in.i32());
  return ViewerMsg(viewer::Wheel{dx, dy, x, y});
}

}  // namespace

std::uint64_t viewer_msg_compact_size(const ViewerMsg& msg) {
  return 4 + std::visit([](const auto& m) { return Fields{}.size(m); }, msg);
}

void viewer_msg_write_compact(const ViewerMsg& msg, CompactWriter& out) {
  out.variant_index(static_cast<std::uint32_t>(msg.index()));
  std::visit([&](const auto& m) { Fields{&out}.write(m); }, msg);
}

Bytes encode_compact(const ViewerMsg& msg) {
  return encode_exact(msg, viewer_msg_compact_size, viewer_msg_write_compact);
}

Result<ViewerMsg, DecodeError> viewer_msg_from_compact(ByteView input) {
  CompactReader in(input);
  ZR_TRY_READ(index, in.variant_index(kVariants));
  switch (index) {
    case 0: {
      ZR_TRY_READ(password, in.text());
      return ViewerMsg(viewer::Auth{std::move(password)});
    }
    case 1: {
      ZR_TRY_READ(x, in.i32());
      ZR_TRY_READ(y, in.i32());
      return ViewerMsg(viewer::MouseMove{x, y});
    }
    case 2:
      return read_mouse_button(in);
    case 3:
      return read_wheel(in);
    case 4: {
      ZR_TRY_READ(code, in.text());
      ZR_TRY_READ(down, in.boolean());
      return ViewerMsg(viewer::Key{std::move(code), down});
    }
    case 5: {
      ZR_TRY_READ(text, in.text());
      return ViewerMsg(viewer::Clipboard{std::move(text)});
    }
    case 6: {
      ZR_TRY_READ(id, in.u32());
      return ViewerMsg(viewer::SwitchMonitor{id});
    }
    case 7:
      return ViewerMsg(viewer::Keyframe{});
    case 8: {
      ZR_TRY_READ(value, in.u8());  // any value; the host bounds it
      return ViewerMsg(viewer::Quality{value});
    }
    default:  // 9: the index was checked against kVariants
      return ViewerMsg(viewer::End{});
  }
}

}  // namespace zr::protocol
