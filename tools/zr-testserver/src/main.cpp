// zr-testserver: the loopback signal server and relay for local demos.
//   zr-testserver [--signal-port N] [--relay-port N] [--cert chain.pem --key key.pem]
//                 [--error-message TEXT]
// --error-message is for tests: TEXT (not empty) becomes the text of every error message the
// signal server sends. It prints its signal address and relay address, then "online <device ID>"
// the first time each device registers, so a local trial can tell which ID to connect to.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "zr/testserver/relay_server.hpp"
#include "zr/testserver/signal_server.hpp"

namespace {

constexpr const char* kUsage =
    "uso: zr-testserver [--signal-port N] [--relay-port N] [--cert chain.pem --key key.pem]"
    " [--error-message TEXTO]\n";

// A port number 0–65535 written in digits only.
std::optional<std::uint16_t> port_value(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(text);
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  zr::testserver::SignalServerOptions signal_options;
  zr::testserver::RelayServerOptions relay_options;
  std::string cert, key;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
    const std::string value = argv[i + 1];
    std::optional<std::uint16_t> port;
    if (flag == "--signal-port" && (port = port_value(value))) signal_options.port = *port;
    else if (flag == "--relay-port" && (port = port_value(value))) relay_options.port = *port;
    else if (flag == "--cert") cert = value;
    else if (flag == "--key") key = value;
    else if (flag == "--error-message" && !value.empty()) signal_options.error_message = value;
    else {
      std::fprintf(stderr, "opção inválida: %s %s\n%s", flag.c_str(), value.c_str(), kUsage);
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
  // Until a stop signal: the devices that registered since the last look.
  std::set<std::string> announced;
  const timespec look_interval{0, 200'000'000};
  while (sigtimedwait(&stop_signals, nullptr, &look_interval) < 0) {
    for (const std::string& id : (*signal)->online()) {
      if (announced.insert(id).second) std::printf("online %s\n", id.c_str());
    }
    std::fflush(stdout);
  }
  (*signal)->stop();
  (*relay)->stop();
  return 0;
}
