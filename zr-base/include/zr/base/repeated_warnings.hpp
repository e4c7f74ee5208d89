#pragma once
// Warnings that outside input can repeat without end (junk from a signal server, a flood of
// local connections) are summarised instead of written one by one. The first warning of a kind
// is written; the repeats of that kind within the window after it are only counted, and when
// the window ends one line tells how many there were:
//   "mensagem inválida (mais 9999 vezes no último minuto)"
// The next warning of the kind after that is written again and opens a new window, so a flood
// that goes on costs two lines a window.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

namespace spdlog {
class logger;
}

namespace zr::log {

inline constexpr std::chrono::milliseconds kRepeatWindow{60'000};

// "(mais 1 vez no último minuto)", "(mais 7 vezes nos últimos 250 ms)".
std::string repeats_summary(std::uint64_t repeats, std::chrono::milliseconds window);

class RepeatedWarnings {
 public:
  // The window's end is a timer on `executor`, so the summary comes on time even when the
  // repeats stop.
  RepeatedWarnings(boost::asio::any_io_executor executor, std::shared_ptr<spdlog::logger> log,
                   std::chrono::milliseconds window = kRepeatWindow);
  // Writes the summaries of the windows still open.
  ~RepeatedWarnings();
  RepeatedWarnings(const RepeatedWarnings&) = delete;
  RepeatedWarnings& operator=(const RepeatedWarnings&) = delete;

  // `kind` is a fixed text, never outside input (one entry is kept per kind); it starts the
  // summary line. `line` is the whole warning. Callable from any thread.
  void warn(std::string_view kind, std::string_view line);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zr::log
