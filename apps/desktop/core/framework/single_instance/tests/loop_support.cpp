#include "loop_support.hpp"

#include <glib.h>

namespace zr::framework::single_instance::testing {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Non-blocking: the sources under test are woken by other threads and processes.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

}  // namespace zr::framework::single_instance::testing
