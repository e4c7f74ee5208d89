#pragma once
// A loopback HTTPS server for update tests and local release trials: each path answers as it
// was scripted (status, headers, body in pieces with pauses, or a stall at a chosen stage),
// and every request is recorded. It listens on 127.0.0.1 only and runs on a thread of its own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::feedserver {

struct Response {
  enum class Stall {
    None,
    Head,       // the request is read, nothing is answered
    Body,       // the head and the first piece are sent, then nothing
    Trickle,    // the first piece, then one byte every `pause`, forever
  };
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  bool content_length = true;  // announce the body's length
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};  // before each piece after the first
  Stall stall = Stall::None;

  static Response of(unsigned status, std::string body = {}) {
    Response r;
    r.status = status;
    if (!body.empty()) r.pieces.push_back(std::move(body));
    return r;
  }
};

struct Request {
  std::string target;
  std::string accept;
  std::string user_agent;
  std::chrono::steady_clock::time_point at;
};

class FeedServer {
 public:
  // Serves with the PEM certificate chain and key given.
  static Result<std::unique_ptr<FeedServer>> start(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& private_key,
                                                   std::uint16_t port = 0);
  ~FeedServer();
  std::uint16_t port() const;
  std::string url(const std::string& path) const;  // "https://127.0.0.1:<port><path>"

  // Unknown paths answer 404, or with the file of that name in the folder of serve_folder.
  void set(const std::string& path, Response response);
  // "/<name>" answers with the file <folder>/<name> as it is when asked (plain names only).
  void serve_folder(std::filesystem::path folder);
  // The folder's file at `path` answers without Content-Length: its body ends with the
  // connection, as a server that streams a download of unknown size sends it.
  void omit_length(const std::string& path);
  // Connections are accepted but the TLS handshake never completes (a stall while connecting).
  void stall_handshakes(bool on);
  std::vector<Request> requests() const;

 private:
  struct Impl;
  explicit FeedServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::feedserver
