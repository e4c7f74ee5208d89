#pragma once
// Every timer and limit of the signal client, with the production figures as defaults; tests
// shrink them to milliseconds.
#include <chrono>
#include <cstddef>

#include "zr/base/repeated_warnings.hpp"

namespace zr::signal {

using Millis = std::chrono::milliseconds;

struct SignalTimings {
  Millis open_timeout{15'000};     // resolve + TCP + TLS + WebSocket upgrade
  Millis ping_interval{20'000};    // keep-alive `ping`
  Millis backoff_initial{2'000};   // first wait after a failed attempt
  Millis backoff_max{30'000};      // the doubling stops here
  Millis reconnect_pause{1'000};   // after a connection that had been up
  Millis lookup_timeout{8'000};    // a lookup's wait for its answer
  Millis idle_timeout{60'000};     // nothing at all arrived: the server is gone
  Millis close_grace{1'000};       // how long a closing handshake may take in the background
  std::size_t max_message_bytes = 16 * 1024 * 1024;  // larger incoming messages are a read error
  Millis warning_window = log::kRepeatWindow;        // what the server repeats is summarised over this
};

}  // namespace zr::signal
