/*
 * Spawns a program with its standard output on a pipe and follows it with time limits. The
 * constructor builds the arguments and environment, and on failure leaves pid_ or out_ at -1
 * instead of throwing. line() collects pipe data in buffer_ and cuts lines from it, while
 * wait_exit() polls for the end and sets reaped_, which tells signal() and the destructor that the
 * pid is no longer theirs to use.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace zr::framework::single_instance::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& cwd, const std::map<std::string, std::string>& environment) {
  int out[2];
  // Both ends close on exec, so the child keeps only the copy made by dup2 as descriptor 1, which
  // does not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, which must not grow or change from here until the spawn.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view item(*entry);
    // Inherited variables that the caller names are left out here, so a replaced one does not
    // appear twice.
    if (!environment.contains(std::string(item.substr(0, item.find('='))))) env_text.emplace_back(item);
  }
  for (const auto& [name, value] : environment) {
    if (!value.empty()) env_text.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The folder changes before the program is executed, so a relative program path is looked up
  // from cwd.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

std::string ChildProcess::line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{out_, POLLIN, 0};
    // The remaining time is tested first because poll() takes a negative timeout as "wait
    // forever".
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "<none>";
    char chunk[256];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got <= 0) return "<none>";
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Once the child is reaped, later calls skip the loop and return nothing, so the exit code is
  // given only once.
  while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) killed_by_ = WTERMSIG(status);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

void ChildProcess::signal(int number) {
  // After reaping, the system may give the same pid to another process.
  if (pid_ > 0 && !reaped_) ::kill(pid_, number);
}

}  // namespace zr::framework::single_instance::testing
