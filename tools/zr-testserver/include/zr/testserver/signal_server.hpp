#pragma once
// A small signal server for tests and local demos, on 127.0.0.1: registers devices (the ID must
// derive from the public key), answers lookups, forwards `signal` messages, answers wake
// requests and pings. It runs on its own thread; the control calls below are for tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::testserver {

struct TlsFiles {
  std::string certificate_chain;  // PEM
  std::string private_key;        // PEM
};

struct SignalServerOptions {
  std::uint16_t port = 0;  // 0: the system picks one
  std::optional<TlsFiles> tls;
  std::string relay_addr = "127.0.0.1:0";  // what `registered` hands out
  // When set, the text of every error message sent, in place of the fixed texts, so a test can
  // see how a client shows whatever text a server puts there.
  std::optional<std::string> error_message;
};

class SignalServer {
 public:
  static Result<std::unique_ptr<SignalServer>> start(SignalServerOptions options);
  ~SignalServer();
  SignalServer(const SignalServer&) = delete;
  SignalServer& operator=(const SignalServer&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:{port}/v1/signal", or wss with TLS.
  std::string url() const;
  // Closes every connection and the listener; idempotent.
  void stop();

  // Test controls. Each waits until the server's thread has done it.
  void drop_connections();             // TCP close without a closing handshake
  void close_connections();            // WebSocket close message
  void send_to_all(std::string text);  // one raw text message to every open connection
  void set_silent(bool silent);        // silent: read everything, write nothing at all

  std::vector<std::string> received() const;  // every text received, in order
  std::size_t accepted() const;               // connections accepted so far
  std::vector<std::string> online() const;    // registered device IDs now connected

 private:
  struct Impl;
  explicit SignalServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::testserver
