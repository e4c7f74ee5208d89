#pragma once
// The TCP connection to the relay: connect with its limit, the hello line, and the two halves
// that carry length-prefixed frames. The reader half and the writer half are separate objects
// so that one task can own each; neither is safe to use from two tasks at once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/session/relay_role.hpp"

namespace zr::session {

// Largest payload a received frame may announce (32 MiB); exactly this much is accepted.
inline constexpr std::uint32_t kMaxFramePayload = 33'554'432;
// A frame's buffer starts at most this large and doubles as its bytes arrive, so an announced
// length costs memory only once the peer has actually sent the bytes.
inline constexpr std::size_t kFrameInitialReserve = 1'048'576;

// The relay's time limits; tests give short ones.
struct RelayLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};     // resolution and TCP connect
  std::chrono::milliseconds peer_hello{std::chrono::seconds(30)};  // the peer's first frame
};

class RelayReader {
 public:
  struct Impl;
  explicit RelayReader(std::unique_ptr<Impl> impl);
  RelayReader(RelayReader&&) noexcept;
  RelayReader& operator=(RelayReader&&) noexcept;
  ~RelayReader();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class RelayWriter {
 public:
  struct Impl;
  explicit RelayWriter(std::unique_ptr<Impl> impl);
  RelayWriter(RelayWriter&&) noexcept;
  RelayWriter& operator=(RelayWriter&&) noexcept;
  ~RelayWriter();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// One relay connection, already introduced with its hello line. The TCP stream closes when
// both halves are gone.
struct RelayConnection {
  RelayReader reader;
  RelayWriter writer;
};

// "ZR1 {token} {role}\n".
std::string relay_hello_line(std::string_view token, Role role);

// Connects to "host:port" (a name or an IP address; "[v6]:port" too) on the calling
// coroutine's executor, switches off send coalescing and writes the hello line. Nothing is read
// back. Fails with "tempo esgotado conectando ao relay {address}" when `limits.connect` passes,
// or with the socket layer's error text.
boost::asio::awaitable<Result<RelayConnection>> connect_relay(std::string address, std::string token,
                                                              Role role, RelayLimits limits = {});

// Writes the 4-byte big-endian length and the payload, each completely.
boost::asio::awaitable<Status> write_frame(RelayWriter& writer, ByteView payload);

// Reads one frame. Fails with "frame grande demais ({L} bytes)" for an announced length above
// kMaxFramePayload (nothing more is read), or with the socket layer's error text when the
// stream ends or fails.
boost::asio::awaitable<Result<Bytes>> read_frame(RelayReader& reader);

// The texts of the relay's own failures.
std::string connect_timeout_message(std::string_view address);
std::string frame_too_large_message(std::uint64_t length);

}  // namespace zr::session
