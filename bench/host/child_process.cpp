/*
 * Runs a program with pipes on its standard input and output and exchanges lines with it under
 * time limits. Spawning hands the parent's two pipe ends to the object, which owns them and the
 * duty to collect the process. Reads go through a buffer that carries over between calls, and
 * waiting polls so that it can give up at a deadline. Closing the input comes before waiting,
 * since a child that reads to the end of its input won't exit earlier.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

extern char** environ;

namespace zr::bench {

std::optional<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of the write end would stop
  // this child from ever seeing the end of its input. The dup2 copies on 0 and 1 don't carry the
  // flag.
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // No PATH search is made, so the first argument must be a usable path and argv must not be
  // empty.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return std::nullopt;
  }
  return ChildProcess(pid, in[1], out[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), input_(other.input_), output_(other.output_), buffered_(std::move(other.buffered_)),
      reaped_(other.reaped_) {
  // The emptied object has no process and no descriptors, so its destructor does nothing.
  other.pid_ = -1;
  other.input_ = other.output_ = -1;
}

ChildProcess::~ChildProcess() {
  close_input();
  // Tests whether a status came back, not its value: an exit status of 0 also counts as ended.
  if (pid_ > 0 && !wait(5000)) {
    ::kill(pid_, SIGKILL);
    wait(5000);
  }
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::write_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped.
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Looks in the buffer before the clock, so a line already received is returned even with a
    // timeout of 0. After "a\nb" arrives, "a" is returned and "b" waits for its newline.
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{output_, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check decides.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

std::optional<int> ChildProcess::wait(int timeout_ms) {
  if (reaped_ || pid_ <= 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      // The raw waitpid status, not the exit code: exit code 1 appears as 256 on Linux.
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::int64_t ChildProcess::cpu_ns() const { return process_cpu_ns(pid_); }

std::int64_t process_cpu_ns(pid_t pid) {
  clockid_t clock;
  timespec spent{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &spent) != 0) return -1;
  // For example 2 s and 500,000,000 ns give 2,500,000,000.
  return std::int64_t{spent.tv_sec} * 1'000'000'000 + spent.tv_nsec;
}

}  // namespace zr::bench
