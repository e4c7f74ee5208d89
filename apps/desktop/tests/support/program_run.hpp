#pragma once
// The built program as a user starts it, for the program-level tests: a child process with
// environment changes of the test's choosing, its standard output and error in a log file, in
// a process group of its own (so WebKit's helpers go with it), ended when the object goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zr::program_test {

struct ExitStatus {
  int code = -1;    // the exit code, when it exited
  int signal = 0;   // the signal that ended it, else 0
  bool operator==(const ExitStatus&) const = default;
};
std::string describe(const ExitStatus& status);

struct ProgramOptions {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
  std::vector<std::string> unset_env;
  std::filesystem::path log;  // standard output and error
};

class ProgramRun {
 public:
  // Nothing when the process cannot be started (the reason in `why`).
  static std::optional<ProgramRun> start(const ProgramOptions& options, std::string* why = nullptr);
  ProgramRun(ProgramRun&& other) noexcept;
  ProgramRun& operator=(ProgramRun&&) = delete;
  ProgramRun(const ProgramRun&) = delete;
  // Still running: SIGTERM, then SIGKILL to the whole group after a grace period.
  ~ProgramRun();

  pid_t pid() const { return pid_; }
  // Its end, once it has ended within `limit`.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit);
  bool running();
  // Sends `number` to the program itself, while it runs.
  void signal(int number);
  // What it has written so far.
  std::string output() const;

 private:
  ProgramRun(pid_t pid, std::filesystem::path log) : pid_(pid), log_(std::move(log)) {}
  pid_t pid_ = -1;
  std::filesystem::path log_;
  std::optional<ExitStatus> ended_;
};

}  // namespace zr::program_test
