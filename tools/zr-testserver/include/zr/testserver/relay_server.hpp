#pragma once
// A small relay on 127.0.0.1: a connection first sends the line "ZR1 {token} {role}\n"; the first
// two connections with the same token are paired (whatever their roles) and bytes are copied
// both ways through bounded buffers. A token pairs once; later connections with it are closed.
#include <chrono>
#include <cstdint>
#include <memory>

#include "zr/base/result.hpp"

namespace zr::testserver {

struct RelayServerOptions {
  std::uint16_t port = 0;
  std::size_t buffer_bytes = 16 * 1024;                  // per direction
  std::chrono::milliseconds hello_timeout{10'000};       // for the hello line
  std::size_t max_hello_bytes = 256;
};

class RelayServer {
 public:
  static Result<std::unique_ptr<RelayServer>> start(RelayServerOptions options = {});
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  std::uint16_t port() const;
  std::size_t pairs() const;  // pairs made so far
  void stop();

 private:
  struct Impl;
  explicit RelayServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::testserver
