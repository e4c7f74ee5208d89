#pragma once
// An eventfd that another thread rings to end a capturer's poll early. It stays readable until
// drained, so a ring that comes before the poll is not lost.
#include "zr/base/unique_fd.hpp"

namespace zr::capture::x11 {

class WakeFd {
 public:
  WakeFd();

  bool ok() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // Safe from any thread.
  void ring();
  // Takes every ring so far, so that the next poll waits again.
  void drain();

 private:
  UniqueFd fd_;
};

}  // namespace zr::capture::x11
