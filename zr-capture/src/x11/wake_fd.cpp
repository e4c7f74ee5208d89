#include "x11/wake_fd.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zr::capture::x11 {

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeFd::ring() {
  const std::uint64_t one = 1;
  // Only fails when the counter is about to overflow, which still leaves it readable.
  [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void WakeFd::drain() {
  std::uint64_t count = 0;
  // Nothing to read (EAGAIN) is fine: then it had not been rung.
  [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace zr::capture::x11
