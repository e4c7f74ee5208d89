#include "zr/base/repeated_warnings.hpp"

#include <map>
#include <mutex>
#include <optional>

#include <boost/asio/steady_timer.hpp>
#include <spdlog/spdlog.h>

namespace zr::log {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

std::string repeats_summary(std::uint64_t repeats, std::chrono::milliseconds window) {
  std::string text = "(mais " + std::to_string(repeats) + (repeats == 1 ? " vez " : " vezes ");
  if (window == std::chrono::minutes(1)) return text + "no último minuto)";
  return text + "nos últimos " + std::to_string(window.count()) + " ms)";
}

struct RepeatedWarnings::Shared : std::enable_shared_from_this<Shared> {
  struct Window {
    Clock::time_point opened;
    std::uint64_t repeats = 0;
    std::uint64_t number = 0;  // tells a window from a later one of the same kind
    std::optional<asio::steady_timer> closing;  // armed at the first repeat
  };

  Shared(asio::any_io_executor executor, std::shared_ptr<spdlog::logger> log, std::chrono::milliseconds window)
      : executor(std::move(executor)), log(std::move(log)), window(window) {}

  const asio::any_io_executor executor;
  const std::shared_ptr<spdlog::logger> log;
  const std::chrono::milliseconds window;
  std::mutex mutex;
  std::uint64_t next_number = 1;
  std::map<std::string, Window, std::less<>> windows;

  // With the lock held.
  void summarise(const std::string& kind, const Window& open) {
    if (open.repeats > 0) log->warn("{} {}", kind, repeats_summary(open.repeats, window));
  }

  void warn(std::string_view kind, std::string_view line) {
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    auto it = windows.find(kind);
    if (it != windows.end() && now - it->second.opened < window) {
      Window& open = it->second;
      if (open.repeats++ == 0) arm(it->first, open);
      return;
    }
    if (it != windows.end()) {
      // Its timer is due but has not run yet: the summary comes before the new line.
      summarise(it->first, it->second);
      windows.erase(it);
    }
    log->warn("{}", line);
    windows.emplace(std::string(kind), Window{now, 0, next_number++, std::nullopt});
  }

  void arm(const std::string& kind, Window& open) {
    open.closing.emplace(executor, open.opened + window);
    open.closing->async_wait([weak = weak_from_this(), kind, number = open.number](boost::system::error_code ec) {
      auto self = weak.lock();
      if (!ec && self) self->close(kind, number);
    });
  }

  void close(const std::string& kind, std::uint64_t number) {
    std::lock_guard lock(mutex);
    auto it = windows.find(kind);
    if (it == windows.end() || it->second.number != number) return;
    summarise(it->first, it->second);
    windows.erase(it);  // the timer whose handler this is goes too, which Asio allows
  }

  void close_all() {
    std::lock_guard lock(mutex);
    for (auto& [kind, open] : windows) summarise(kind, open);
    windows.clear();  // cancels the timers; their handlers find nothing
  }
};

RepeatedWarnings::RepeatedWarnings(asio::any_io_executor executor, std::shared_ptr<spdlog::logger> log,
                                   std::chrono::milliseconds window)
    : shared_(std::make_shared<Shared>(std::move(executor), std::move(log), window)) {}

RepeatedWarnings::~RepeatedWarnings() { shared_->close_all(); }

void RepeatedWarnings::warn(std::string_view kind, std::string_view line) { shared_->warn(kind, line); }

}  // namespace zr::log
