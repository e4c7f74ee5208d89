/*
 * Starts a program in a process group of its own, its output going to a log, and follows it until
 * it is reaped. start() hands the pid to a ProgramRun; from then on wait_exit() alone calls
 * waitpid and keeps the result in ended_. running(), signal() and the destructor go through it, so
 * a reaped pid is not waited for again.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace zr::program_test {
namespace {

constexpr std::chrono::milliseconds kStopGrace{5000};

// The test's environment with the run's changes applied.
std::vector<std::string> environment_for(const ProgramOptions& options) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Removal comes first, so a name in both lists, as DISPLAY is in a GTK run, ends up with its
  // set_env value.
  for (const std::string& name : options.unset_env) values.erase(name);
  for (const auto& [name, value] : options.set_env) values[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : values) out.push_back(name + "=" + value);
  return out;
}

// The pointers reach into `texts`, which must stay alive and unchanged until the spawn; the
// closing null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Exit code 3 gives {3, 0}; an end by SIGKILL gives {-1, 9}.
ExitStatus status_of(int raw) {
  if (WIFSIGNALED(raw)) return ExitStatus{-1, WTERMSIG(raw)};
  return ExitStatus{WEXITSTATUS(raw), 0};
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.signal != 0) return std::string("sinal ") + ::strsignal(status.signal);
  return "código " + std::to_string(status.code);
}

std::optional<ProgramRun> ProgramRun::start(const ProgramOptions& options, std::string* why) {
  std::vector<std::string> argv_texts{options.program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = environment_for(options);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Needs the log already open as 1: both streams then share one file offset and do not overwrite
  // each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id, which lets the destructor reach its helpers
  // through -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    if (why) *why = options.program + ": " + std::strerror(failed);
    return std::nullopt;
  }
  return ProgramRun(pid, options.log);
}

ProgramRun::ProgramRun(ProgramRun&& other) noexcept
    : pid_(other.pid_), log_(std::move(other.log_)), ended_(other.ended_) {
  // Keeps the moved-from object's destructor from stopping the program.
  other.pid_ = -1;
}

ProgramRun::~ProgramRun() {
  if (pid_ <= 0) return;
  if (running()) {
    ::kill(pid_, SIGTERM);
    if (!wait_exit(kStopGrace)) {
      ::kill(-pid_, SIGKILL);
      wait_exit(kStopGrace);
    }
  }
  // Helpers left behind by a program that ended badly.
  ::kill(-pid_, SIGKILL);
}

std::optional<ExitStatus> ProgramRun::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      ended_ = status_of(raw);
      break;
    }
    // Checked after waitpid, so a limit of zero still asks once; running() relies on that for a
    // check that does not block.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ended_;
}

bool ProgramRun::running() { return !wait_exit(std::chrono::milliseconds(0)); }

void ProgramRun::signal(int number) {
  if (running()) ::kill(pid_, number);
}

std::string ProgramRun::output() const {
  std::ifstream in(log_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zr::program_test
