// Wake-on-LAN errands: another device asks this one to wake a computer of the local network.
#include "handlers.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/session/negotiation/request_event.hpp"

namespace zr::session::negotiation_detail {

namespace {

// A repeat of the same address within this many whole seconds sends nothing.
constexpr std::chrono::seconds kRepeatWindow{14};

bool within_window(std::chrono::steady_clock::time_point sent, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - sent) <= kRepeatWindow;
}

}  // namespace

void handle_wake(SessionManager& manager, const std::string& from, const protocol::payload::Wake& wake,
                 const NegotiationOptions& options) {
  const std::string key = wake_key(wake.mac);
  const auto now = options.clock ? options.clock() : std::chrono::steady_clock::now();
  {
    WakeHelpers& helpers = manager.wake_helpers();
    std::lock_guard lock(helpers.mutex);
    if (auto it = helpers.last_sent.find(key); it != helpers.last_sent.end() && within_window(it->second, now)) {
      return;
    }
    // Entries past the window filter nothing any more; dropping them keeps a stream of
    // different addresses from growing the map without end.
    std::erase_if(helpers.last_sent, [&](const auto& entry) { return !within_window(entry.second, now); });
    helpers.last_sent.insert_or_assign(key, now);
  }
  auto log = zr::log::get(zr::log::kSession);
  Status sent = signal::send_magic_packet(key, options.wake_destination);
  if (sent) {
    log->info("pacote mágico enviado (ajudante Wake-on-LAN) from={} mac={}", log_safe(from), log_safe(key));
  } else {
    log->warn("falha no Wake-on-LAN: {} from={} mac={}", log_safe(sent.error().describe()), log_safe(from),
              log_safe(key));
  }
}

}  // namespace zr::session::negotiation_detail
