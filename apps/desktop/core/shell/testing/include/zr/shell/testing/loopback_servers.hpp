#pragma once
// The loopback signal server and relay the instances of a test meet at; the signal server
// hands out the relay's address.
#include <memory>
#include <optional>
#include <string>

#include "zr/testserver/relay_server.hpp"
#include "zr/testserver/signal_server.hpp"

namespace zr::shell::testing {

struct LoopbackServers {
  std::unique_ptr<testserver::RelayServer> relay;
  std::unique_ptr<testserver::SignalServer> signal;

  // Nothing when either cannot start. `signal_port` 0: any free port.
  static std::optional<LoopbackServers> start(std::uint16_t signal_port = 0) {
    auto relay = testserver::RelayServer::start();
    if (!relay) return std::nullopt;
    testserver::SignalServerOptions options;
    options.port = signal_port;
    options.relay_addr = "127.0.0.1:" + std::to_string((*relay)->port());
    auto signal = testserver::SignalServer::start(options);
    if (!signal) return std::nullopt;
    return LoopbackServers{std::move(relay).value(), std::move(signal).value()};
  }
};

}  // namespace zr::shell::testing
