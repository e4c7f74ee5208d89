#include "x11/shm_image.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

namespace zr::capture::x11 {

ShmImage::ShmImage(Display* display) : display_(display) {
  info_.shmid = -1;
  info_.shmaddr = nullptr;
}

ShmImage::~ShmImage() {
  if (attached_) XShmDetach(display_, &info_);
  if (image_) XDestroyImage(image_);  // the shm variant frees only the header
  if (info_.shmaddr) shmdt(info_.shmaddr);
}

std::optional<std::string> ShmImage::create(Visual* visual, unsigned depth, std::uint32_t w, std::uint32_t h) {
  image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, &info_, w, h);
  if (!image_) return "XShmCreateImage falhou";
  if (image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
    return "formato de pixel não suportado (" + std::to_string(image_->bits_per_pixel) + " bits por pixel)";
  }
  const std::size_t bytes = row_bytes() * static_cast<std::size_t>(image_->height);
  info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info_.shmid < 0) return std::string("shmget: ") + std::strerror(errno);
  void* address = shmat(info_.shmid, nullptr, 0);
  // Marked for removal at once: the kernel frees it when the last user detaches or dies.
  shmctl(info_.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return std::string("shmat: ") + std::strerror(errno);
  info_.shmaddr = static_cast<char*>(address);
  info_.readOnly = False;
  image_->data = info_.shmaddr;
  ErrorTrap trap(display_);
  XShmAttach(display_, &info_);
  if (auto error = trap.sync_and_check("XShmAttach")) return error;
  attached_ = true;
  return std::nullopt;
}

bool ShmImage::read_rows(Drawable drawable, int x, int y, const RowBand& band) {
  // A header for just these rows: the request names the rows' offset in the segment, so the
  // server writes them in place. The copy shares the segment and is never destroyed.
  XImage rows = *image_;
  rows.height = static_cast<int>(band.h);
  rows.data = image_->data + row_bytes() * band.y;
  return XShmGetImage(display_, drawable, &rows, x, y + static_cast<int>(band.y), AllPlanes) != 0;
}

}  // namespace zr::capture::x11
