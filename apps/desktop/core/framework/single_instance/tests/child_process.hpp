#pragma once
// A child process of a test: started with some variables of its environment replaced, its
// standard output read line by line, killed if still running when the object goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zr::framework::single_instance::testing {

class ChildProcess {
 public:
  // An empty value in `environment` removes that variable.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd = "/", const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of its output, or "<none>" when none came in time.
  std::string line(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Its exit code; nothing when it did not exit in time or died by a signal.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The signal that ended it, once wait_exit() saw it end so; 0 otherwise.
  int killed_by() const { return killed_by_; }
  void signal(int number);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool reaped_ = false;
  int killed_by_ = 0;
};

}  // namespace zr::framework::single_instance::testing
