#pragma once
// The core of one running instance, assembled the one way the program and the whole-session
// tests both use: its runtime, the identity, the shared settings, the recent devices as first
// read, the relayed-payload channel, the signal client, the local bridge, the X11 host
// platform, the session manager with its payload dispatcher, and auto-connect. Its stop ends
// all of it in order and tells whether every task and thread let go in time.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/base/result.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/manager/window_host.hpp"
#include "zr/session/negotiation/negotiation.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/shared_settings.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::shell {

class Runtime;

// How long the orderly stop may take before it reports what is still running.
inline constexpr std::chrono::milliseconds kStopBound{2000};

struct CoreConfig {
  std::filesystem::path data_dir;
  // The X display whose screen, input and clipboard host sessions use; empty: none (no host
  // session can show a picture).
  std::string display;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<session::WindowHost> windows;
  // A device to start a viewer session to once `auto_connect_delay` has passed.
  std::optional<std::string> auto_connect;
  std::chrono::milliseconds auto_connect_delay{4000};
  unsigned runtime_threads = 0;  // 0: the runtime's default
  // Timings and limits of the parts; the defaults are the program's.
  signal::SignalClientOptions signal;
  bridge::BridgeOptions bridge;
  session::SessionManagerOptions manager;
  session::NegotiationOptions negotiation;
  // This computer's MAC address for the host's Ready; unset: the system's adapter list.
  std::function<std::optional<std::string>()> local_mac;
  std::chrono::milliseconds stop_bound = kStopBound;
};

class CoreAssembly {
 public:
  // Removes what interrupted store writes left, loads or creates the identity (its error is
  // returned), reads the settings and recent devices, starts the signal client with the
  // settings' server and alias, binds the bridge (its error is returned, after what was started
  // is stopped again), makes the session manager and starts the payload dispatcher and
  // auto-connect.
  static Result<std::shared_ptr<CoreAssembly>> start(CoreConfig config);
  ~CoreAssembly();
  CoreAssembly(const CoreAssembly&) = delete;
  CoreAssembly& operator=(const CoreAssembly&) = delete;

  boost::asio::any_io_executor executor() const;
  const crypto::Identity& identity() const { return *identity_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::shared_ptr<settings::SharedSettings>& settings() const { return settings_; }
  // The recent devices as read at start.
  const std::vector<settings::RecentSession>& initial_recents() const { return initial_recents_; }
  // Empty once stopped.
  const std::optional<signal::SignalClient>& signal() const { return signal_; }
  const std::shared_ptr<session::SessionManager>& sessions() const { return manager_; }
  const std::shared_ptr<bridge::BridgeState>& bridge() const { return bridge_; }
  const std::shared_ptr<EventSink>& events() const { return events_; }
  // Where wake_device's magic packet goes (the local broadcast, unless a test names another).
  const signal::WakeDestination& wake_destination() const { return wake_destination_; }
  bool stopping() const;

  // The orderly stop, as for the program's exit: no new viewer window opens, the signal
  // client closes (so nothing more is sent to any peer), running sessions are cancelled and
  // waiting requests withdrawn, the payload dispatcher and the bridge close, and the runtime
  // drains. Fails when some task or thread is still running after the configured bound, and
  // then logs what (once: a later call answers the same without a word). Idempotent.
  Status stop();

 private:
  class GatedWindows;
  explicit CoreAssembly(CoreConfig config);

  // First: the runtime outlives every object bound to it.
  std::unique_ptr<Runtime> runtime_;
  std::optional<crypto::Identity> identity_;
  std::filesystem::path data_dir_;
  std::shared_ptr<EventSink> events_;
  std::shared_ptr<GatedWindows> windows_;
  std::shared_ptr<settings::SharedSettings> settings_;
  std::vector<settings::RecentSession> initial_recents_;
  std::shared_ptr<signal::RelayedPayloadChannel> relayed_;
  std::optional<signal::SignalClient> signal_;
  std::shared_ptr<bridge::BridgeState> bridge_;
  std::shared_ptr<session::SessionManager> manager_;
  signal::WakeDestination wake_destination_;
  std::chrono::milliseconds stop_bound_;
  std::optional<Status> stopped_;
};

// The X11 platform of host sessions on `display`: capture, a fresh injector per session, and
// the shared clipboard (none, with a warning, when it cannot be opened).
session::HostPlatform x11_host_platform(const std::string& display);

}  // namespace zr::shell
