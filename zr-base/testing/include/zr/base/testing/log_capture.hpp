#pragma once
// For tests: collects the lines a logger writes while the object lives, at the level it sets
// (the logger's own level comes back afterwards). Install it before starting the threads that
// log, drop it after they ended.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace zr {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target, spdlog::level::level_enum level = spdlog::level::info);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    spdlog::level::level_enum level;
    std::string text;
  };
  std::vector<Line> lines() const;
  // Lines of this level whose text starts with `prefix`.
  std::vector<std::string> matching(spdlog::level::level_enum level, std::string_view prefix) const;
  // How many lines of any level start with `prefix`.
  std::size_t count_starting(std::string_view prefix) const;

  struct Sink;

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace zr
