#include "xvfb_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace zr::capture::testing {
namespace {

constexpr int kFirstDisplay = 110;
constexpr int kDisplaysToTry = 400;
constexpr auto kStartTimeout = std::chrono::seconds(15);

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool display_taken(int n) {
  return exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock");
}

bool find_xvfb(std::string& path) {
  for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (::access(candidate, X_OK) == 0) {
      path = candidate;
      return true;
    }
  }
  return false;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Starts Xvfb on display n; it writes the number to the pipe once it accepts connections.
// -1: that display was taken meanwhile (the server exited); 0: up; 1: hard failure.
int try_display(const std::string& xvfb, int n, std::uint32_t w, std::uint32_t h, pid_t& pid, std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = "pipe failed";
    return 1;
  }
  const std::string display = ":" + std::to_string(n);
  const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
  const std::string ready_fd = "3";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {xvfb.c_str(), display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        "-displayfd", ready_fd.c_str(), nullptr};
  const int spawned = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    why = "could not start Xvfb";
    return 1;
  }

  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (answer.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{fds[0], POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[32];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;  // the server exited before it was ready
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  if (answer.find('\n') != std::string::npos && std::atoi(answer.c_str()) == n) return 0;
  stop(pid);
  // Exited at once while the number is now in use: another process won it; try the next one.
  if (answer.empty() && display_taken(n)) return -1;
  why = answer.empty() ? "Xvfb exited at start" : "Xvfb did not become ready";
  return 1;
}

}  // namespace

std::optional<XvfbServer> XvfbServer::start(std::uint32_t width, std::uint32_t height, std::string* why) {
  std::string reason;
  std::string xvfb;
  if (!find_xvfb(xvfb)) {
    if (why) *why = "Xvfb is not installed";
    return std::nullopt;
  }
  // Spread parallel test processes over the numbers so they rarely race for the same one.
  const int offset = static_cast<int>(::getpid() % kDisplaysToTry);
  for (int i = 0; i < kDisplaysToTry; ++i) {
    const int n = kFirstDisplay + (offset + i) % kDisplaysToTry;
    if (display_taken(n)) continue;
    pid_t pid = -1;
    const int outcome = try_display(xvfb, n, width, height, pid, reason);
    if (outcome == 0) return XvfbServer(pid, ":" + std::to_string(n));
    if (outcome > 0) break;
  }
  if (why) *why = reason.empty() ? "no free display number" : reason;
  return std::nullopt;
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept : pid_(other.pid_), name_(std::move(other.name_)) {
  other.pid_ = -1;
}

XvfbServer& XvfbServer::operator=(XvfbServer&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = other.pid_;
    name_ = std::move(other.name_);
    other.pid_ = -1;
  }
  return *this;
}

XvfbServer::~XvfbServer() { kill(); }

void XvfbServer::kill() {
  if (pid_ > 0) stop(pid_);
  pid_ = -1;
}

bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

}  // namespace zr::capture::testing
