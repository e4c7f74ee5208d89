#pragma once
// A small blocking client of the headless server for its tests: plain HTTP requests, raw bytes,
// and a seam WebSocket with reads bounded in time.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zr::framework::headless::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  unsigned status = 0;  // 0: no answer (the connection was closed)
  std::map<std::string, std::string> headers;
  std::string body;
};

// GET (or `method`) `target` on 127.0.0.1:`port`; Host is "127.0.0.1:PORT" unless given.
HttpReply http_request(std::uint16_t port, const std::string& target, const Headers& headers = {},
                       const std::string& method = "GET");

// Connects, sends `bytes`, and returns what the server sent until it closed the connection or
// `limit` passed; `closed` says which.
struct RawReply {
  std::string bytes;
  bool closed = false;
};
RawReply raw_exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit);

class SeamClient {
 public:
  // Opens `target` as a WebSocket with these headers; on refusal, nothing and the HTTP status.
  static std::unique_ptr<SeamClient> connect(std::uint16_t port, const std::string& target, const Headers& headers,
                                             unsigned* refused_status = nullptr);
  ~SeamClient();
  void send(const std::string& text);
  // The next text, or nothing when the socket closed (or nothing came within `limit`).
  std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True once a read saw the server close the socket.
  bool closed() const;
  // True once a read gave up waiting (the socket is then closed by the client).
  bool timed_out() const;

  struct Impl;
  explicit SeamClient(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::framework::headless::testing
