#pragma once
// Loopback ports for the program-level tests: one that is free right now (for a server the
// test starts later), and a listener that only counts who connected to it.
#include <cstdint>

namespace zr::program_test {

// A port of 127.0.0.1 nobody listens on at this moment (0 when none could be found).
std::uint16_t free_loopback_port();

class CountingListener {
 public:
  CountingListener();
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Whether anyone has connected so far.
  bool contacted() const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace zr::program_test
