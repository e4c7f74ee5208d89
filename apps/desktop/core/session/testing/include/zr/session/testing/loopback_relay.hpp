#pragma once
// A relay for tests and benchmarks, on 127.0.0.1 with an ephemeral port and its own thread.
// It pairs the two connections whose hello lines carry the same token and forwards bytes
// between them. Given a frame filter it forwards frame by frame instead, letting a test drop,
// repeat, alter or replace frames, or cut the stream, to play a misbehaving relay or peer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zr/base/bytes.hpp"

namespace zr::session::testing {

// Where a frame is going: the role text of its sender's hello line ("host", "viewer", or
// whatever the sender wrote) and its number in that direction (0 is the plain Hello).
struct FrameContext {
  std::string from_role;
  std::size_t index = 0;
};

// What the relay does with one frame: the raw bytes to write to the other side, in order
// (nothing drops the frame), then optionally close both connections.
struct FrameAction {
  std::vector<Bytes> writes;
  bool close = false;

  static FrameAction forward(ByteView payload);            // the frame unchanged
  static FrameAction forward_twice(ByteView payload);      // the frame, then again
  static FrameAction drop();                               // nothing
  static FrameAction raw(Bytes bytes, bool close = false); // arbitrary bytes
};

using FrameFilter = std::function<FrameAction(const FrameContext&, Bytes payload)>;

// length (4 bytes big-endian) then the payload.
Bytes framed(ByteView payload);

struct RelayOptions {
  // Off: the relay reads no hello line and pairs connections in the order they arrive, like a
  // bare TCP forwarder (the benchmark's baseline).
  bool read_hello = true;
  // Empty: bytes are forwarded as they come.
  FrameFilter filter;
};

class LoopbackRelay {
 public:
  explicit LoopbackRelay(RelayOptions options = {});
  ~LoopbackRelay();  // stops the thread and closes every connection
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  // "127.0.0.1:{port}"
  std::string address() const;
  std::uint16_t port() const;
  // How many pairs have been made so far.
  std::size_t pairs() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::session::testing
