#pragma once
// The program as a process of its own, for the tests of what a user runs: started with its
// arguments and environment, its output kept in a file, its headless address and token read
// from headless-ui.json, and a page's seam played over the headless backend's WebSocket.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::shell::testing {

class ProgramProcess {
 public:
  // Starts `program` with `args`; `env` is added to (and overrides) this process's environment.
  ProgramProcess(const std::filesystem::path& program, std::vector<std::string> args,
                 std::map<std::string, std::string> env, std::filesystem::path log_file);
  ~ProgramProcess();  // ends a process still running (SIGKILL)
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends `number` to a process still running.
  void signal(int number) const;
  // The exit code once it ended within `bound`; -signal when a signal ended it.
  std::optional<int> wait_exit(std::chrono::milliseconds bound);
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_;
  std::filesystem::path log_file_;
};

struct HeadlessInfo {
  std::string base;  // "http://127.0.0.1:PORT"
  std::string token;
  std::uint16_t port = 0;
};

// Waits for headless-ui.json in `data_dir`.
std::optional<HeadlessInfo> wait_for_headless(const std::filesystem::path& data_dir, std::chrono::milliseconds bound);
// GET `path` (with the token) from the headless server: the status and the body.
std::pair<unsigned, std::string> headless_get(const HeadlessInfo& info, const std::string& path);
// Waits until the headless server lists the window `label`: the file is written as soon as the
// server listens, before the program has made its windows.
bool wait_for_window(const HeadlessInfo& info, const std::string& label, std::chrono::milliseconds bound);

// One window's page as the seam sees it: commands out, replies and events in.
class SeamClient {
 public:
  SeamClient(const HeadlessInfo& info, const std::string& label);
  ~SeamClient();
  SeamClient(const SeamClient&) = delete;
  SeamClient& operator=(const SeamClient&) = delete;

  bool connected() const { return connected_; }
  // The reply to one call ({"id", "ok", "value" | "error"}); nothing past the bound.
  std::optional<nlohmann::json> invoke(const std::string& command, const nlohmann::json& args,
                                       std::chrono::milliseconds bound = std::chrono::seconds(10));
  bool listen(const std::string& event);
  // The payload of the first event of that name satisfying `match` (seen now or later).
  std::optional<nlohmann::json> wait_event(const std::string& event, const std::function<bool(const nlohmann::json&)>& match,
                                           std::chrono::milliseconds bound);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  bool connected_ = false;
};

}  // namespace zr::shell::testing
