#pragma once
// A private Xvfb for tests and benchmarks: started on a free display number, stopped when the
// object goes away.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zr::capture::testing {

class XvfbServer {
 public:
  // Nothing (with the reason in `why`) when Xvfb is missing or does not come up.
  static std::optional<XvfbServer> start(std::uint32_t width, std::uint32_t height, std::string* why = nullptr);

  XvfbServer(XvfbServer&& other) noexcept;
  XvfbServer& operator=(XvfbServer&& other) noexcept;
  XvfbServer(const XvfbServer&) = delete;
  ~XvfbServer();

  // ":N", for the backend's display-name parameters.
  const std::string& display_name() const { return name_; }
  // The server process, for measuring what it costs.
  pid_t pid() const { return pid_; }
  // Ends the server now (to test a lost connection).
  void kill();

 private:
  XvfbServer(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  pid_t pid_ = -1;
  std::string name_;
};

// True when the tests run in CI, where a missing Xvfb is a failure rather than a skip.
bool running_in_ci();

}  // namespace zr::capture::testing
