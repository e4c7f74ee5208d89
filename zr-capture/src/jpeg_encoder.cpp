#include "zr/capture/jpeg_encoder.hpp"

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace zr::capture {
namespace {

constexpr std::uint32_t kMaxSide = 65535;
constexpr int kFullChromaFrom = 90;
constexpr int kAccurateDctFrom = 96;
constexpr std::size_t kMinOutput = 1024;  // headers alone take about 600 bytes

// libjpeg's own error handler exits the process; this one jumps back to the encode call.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}
void on_jpeg_message(j_common_ptr) {}  // warnings are not printed

// Writes the compressed bytes straight into a Bytes buffer, growing it as needed.
struct Destination {
  jpeg_destination_mgr base;
  Bytes* out;
};

bool grow(j_compress_ptr cinfo, std::size_t used) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  try {
    dest->out->resize(std::max<std::size_t>(dest->out->size() * 2, kMinOutput));
  } catch (const std::bad_alloc&) {
    return false;
  }
  dest->base.next_output_byte = dest->out->data() + used;
  dest->base.free_in_buffer = dest->out->size() - used;
  return true;
}

void init_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg writes a byte before it asks for room, so the buffer must never start empty.
  dest->out->resize(std::max<std::size_t>(dest->out->capacity(), kMinOutput));
  dest->base.next_output_byte = dest->out->data();
  dest->base.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  // libjpeg's contract: the whole buffer counts as written when this is called.
  if (!grow(cinfo, dest->out->size())) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  }
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

bool rect_inside(const CapturedFrame& frame, const DirtyRect& rect) {
  if (rect.x < 0 || rect.y < 0) return false;
  return std::uint64_t(rect.x) + rect.w <= frame.width && std::uint64_t(rect.y) + rect.h <= frame.height;
}

// The libjpeg calls, kept free of C++ objects with destructors so the error jump is safe.
bool compress(const CapturedFrame& frame, const DirtyRect& rect, int quality, Bytes& out) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  Destination dest;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_jpeg_error;
  errors.base.output_message = on_jpeg_message;
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);

  dest.out = &out;
  dest.base.init_destination = init_destination;
  dest.base.empty_output_buffer = empty_output_buffer;
  dest.base.term_destination = term_destination;
  cinfo.dest = &dest.base;

  cinfo.image_width = static_cast<JDIMENSION>(static_cast<std::uint16_t>(rect.w));
  cinfo.image_height = static_cast<JDIMENSION>(static_cast<std::uint16_t>(rect.h));
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // The fast integer DCT loses detail only at the highest qualities; like the turbo encoder,
  // use the accurate one from 96 on.
  cinfo.dct_method = quality < kAccurateDctFrom ? JDCT_IFAST : JDCT_ISLOW;
  const int sampling = quality < kFullChromaFrom ? 2 : 1;
  cinfo.comp_info[0].h_samp_factor = sampling;
  cinfo.comp_info[0].v_samp_factor = sampling;

  jpeg_start_compress(&cinfo, TRUE);
  // Rows are read in place from the frame: the row pitch is the frame's width.
  const std::size_t pitch = std::size_t{frame.width} * 4;
  const std::uint8_t* origin = frame.data.data() + std::size_t(rect.y) * pitch + std::size_t(rect.x) * 4;
  JSAMPROW rows[16];
  while (cinfo.next_scanline < cinfo.image_height) {
    JDIMENSION count = 0;
    while (count < 16 && cinfo.next_scanline + count < cinfo.image_height) {
      rows[count] = const_cast<JSAMPROW>(origin + std::size_t(cinfo.next_scanline + count) * pitch);
      ++count;
    }
    jpeg_write_scanlines(&cinfo, rows, count);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

Bytes encode_rect_jpeg(const CapturedFrame& frame, const DirtyRect& rect, std::uint8_t quality) {
  if (rect.w == 0 || rect.h == 0 || rect.w > kMaxSide || rect.h > kMaxSide) return {};
  if (frame.data.size() != std::size_t{frame.width} * frame.height * 4) return {};
  if (!rect_inside(frame, rect)) return {};

  const int q = quality == 0 ? 1 : (quality > 100 ? 100 : quality);
  Bytes out;
  out.reserve(std::size_t{rect.w} * rect.h * 4 / 8);
  if (!compress(frame, rect, q, out)) return {};
  return out;
}

}  // namespace zr::capture
