#pragma once
// A child process of the benchmark with a pipe to its standard input and one from its standard
// output (its standard error is shared). Closing the input tells a peer process to finish.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zr::bench {

class ChildProcess {
 public:
  // Nothing when it cannot be started.
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();  // closes the input, waits a little, then kills

  pid_t pid() const { return pid_; }
  bool write_line(const std::string& line);
  // The next line of its output without the newline; nothing at its end or after `timeout_ms`.
  std::optional<std::string> read_line(int timeout_ms);
  void close_input();
  // Waits up to `timeout_ms` for it to exit; its exit status, or nothing if it still runs.
  std::optional<int> wait(int timeout_ms);
  // The total processor time of the process so far (all its threads, ended ones included).
  std::int64_t cpu_ns() const;

 private:
  ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
  bool reaped_ = false;
};

// The processor time of any process of ours (Xvfb, say): all its threads so far. −1 when it
// cannot be read.
std::int64_t process_cpu_ns(pid_t pid);

}  // namespace zr::bench
