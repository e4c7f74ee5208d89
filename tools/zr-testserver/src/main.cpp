// zr-testserver: the loopback signal server and relay for local demos.
//   zr-testserver [--signal-port N] [--relay-port N] [--cert chain.pem --key key.pem]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zr/testserver/relay_server.hpp"
#include "zr/testserver/signal_server.hpp"

int main(int argc, char** argv) {
  zr::testserver::SignalServerOptions signal_options;
  zr::testserver::RelayServerOptions relay_options;
  std::string cert, key;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--signal-port") signal_options.port = static_cast<std::uint16_t>(std::stoul(value));
    else if (flag == "--relay-port") relay_options.port = static_cast<std::uint16_t>(std::stoul(value));
    else if (flag == "--cert") cert = value;
    else if (flag == "--key") key = value;
    else {
      std::fprintf(stderr, "opção desconhecida: %s\n", flag.c_str());
      return 2;
    }
  }
  if (!cert.empty() || !key.empty()) signal_options.tls = zr::testserver::TlsFiles{cert, key};

  // Block the stop signals before any thread starts, then wait for one here.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto relay = zr::testserver::RelayServer::start(relay_options);
  if (!relay) {
    std::fprintf(stderr, "relay: %s\n", relay.error().describe().c_str());
    return 1;
  }
  signal_options.relay_addr = "127.0.0.1:" + std::to_string((*relay)->port());
  auto signal = zr::testserver::SignalServer::start(signal_options);
  if (!signal) {
    std::fprintf(stderr, "sinalização: %s\n", signal.error().describe().c_str());
    return 1;
  }
  std::printf("signal %s\nrelay 127.0.0.1:%u\n", (*signal)->url().c_str(), (*relay)->port());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  (*signal)->stop();
  (*relay)->stop();
  return 0;
}
