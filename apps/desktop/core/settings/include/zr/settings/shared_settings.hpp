#pragma once
// The settings record the running program shares: the shell's settings commands replace it, the
// session engine reads it. One plain lock, held only to copy or replace the value (and, by the
// writers, while settings.json is written), never across a wait.
#include <mutex>

#include "zr/settings/settings.hpp"

namespace zr::settings {

struct SharedSettings {
  mutable std::mutex mutex;
  Settings value;

  Settings copy() const {
    std::lock_guard lock(mutex);
    return value;
  }
};

}  // namespace zr::settings
