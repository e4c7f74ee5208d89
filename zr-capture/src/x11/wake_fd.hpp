#pragma once
// An eventfd that another thread rings to end a capturer's poll early. It stays readable until
// drained, so a ring that comes before the poll is not lost.
namespace zr::capture::x11 {

class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Safe from any thread.
  void ring();
  // Takes every ring so far, so that the next poll waits again.
  void drain();

 private:
  int fd_;
};

}  // namespace zr::capture::x11
