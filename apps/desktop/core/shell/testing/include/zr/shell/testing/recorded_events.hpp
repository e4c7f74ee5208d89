#pragma once
// An event sink that keeps every event, and lets a test wait for one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zr/base/event_sink.hpp"

namespace zr::shell::testing {

class RecordedEvents : public EventSink {
 public:
  using Event = std::pair<std::string, std::string>;  // name, payload

  void emit(std::string_view event, std::string payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), std::move(payload));
    }
    changed_.notify_all();
  }
  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The payload of the first event of that name whose payload satisfies `match`.
  std::optional<std::string> wait_for(std::string_view name, std::chrono::milliseconds bound,
                                      const std::function<bool(const std::string&)>& match = {}) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, bound, [&] {
      for (const auto& [n, payload] : events_) {
        if (n == name && (!match || match(payload))) {
          found = payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace zr::shell::testing
