#pragma once
// The commands of the scripted screen, one per input line, each answered by one line that
// begins with "ok" or "error"; see main.cpp for the list. Xlib stays in the source file.
#include <memory>
#include <ostream>
#include <string>

namespace zr::xscript {

class Session {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<Session> open(const std::string& display_name);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one command line, writing its answer to `out`.
  // False when the line asks to quit.
  bool run(const std::string& line, std::ostream& out);
  // The X connection's descriptor, to wait on it together with the input.
  int connection() const;
  // Writes one "ev …" line per input event that reached the screen since the last call, once
  // "watch" was given.
  void report_events(std::ostream& out);

  struct Impl;

 private:
  explicit Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::xscript
