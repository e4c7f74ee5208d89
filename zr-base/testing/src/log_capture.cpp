#include "zr/base/testing/log_capture.hpp"

#include <algorithm>

#include <spdlog/sinks/base_sink.h>

#include "zr/base/log.hpp"

namespace zr {

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<Line> lines;

  std::vector<Line> copy() {
    std::lock_guard lock(mutex_);
    return lines;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back(Line{msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

LogCapture::LogCapture(std::string_view target, spdlog::level::level_enum level)
    : logger_(log::get(target)), sink_(std::make_shared<Sink>()), previous_level_(logger_->level()) {
  logger_->sinks().push_back(sink_);
  logger_->set_level(level);
}

LogCapture::~LogCapture() {
  auto& sinks = logger_->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  logger_->set_level(previous_level_);
}

std::vector<LogCapture::Line> LogCapture::lines() const { return sink_->copy(); }

std::vector<std::string> LogCapture::matching(spdlog::level::level_enum level, std::string_view prefix) const {
  std::vector<std::string> out;
  for (const Line& line : lines()) {
    if (line.level == level && std::string_view(line.text).starts_with(prefix)) out.push_back(line.text);
  }
  return out;
}

std::size_t LogCapture::count_starting(std::string_view prefix) const {
  std::size_t count = 0;
  for (const Line& line : lines()) {
    if (std::string_view(line.text).starts_with(prefix)) ++count;
  }
  return count;
}

}  // namespace zr
