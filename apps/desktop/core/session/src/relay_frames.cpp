#include <algorithm>
#include <array>
#include <limits>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "relay_stream_impl.hpp"

namespace zr::session {

namespace asio = boost::asio;

RelayReader::RelayReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RelayReader::RelayReader(RelayReader&&) noexcept = default;
RelayReader& RelayReader::operator=(RelayReader&&) noexcept = default;
RelayReader::~RelayReader() = default;

RelayWriter::RelayWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RelayWriter::RelayWriter(RelayWriter&&) noexcept = default;
RelayWriter& RelayWriter::operator=(RelayWriter&&) noexcept = default;
RelayWriter::~RelayWriter() = default;

std::string frame_too_large_message(std::uint64_t length) {
  return "frame grande demais (" + std::to_string(length) + " bytes)";
}

asio::awaitable<Status> write_frame(RelayWriter& writer, ByteView payload) {
  // The length field is 32 bits: a larger payload would go out with a wrapped length and
  // desynchronise the stream, so it is refused instead of written.
  if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
    co_return fail(frame_too_large_message(payload.size()));
  }
  const auto length = static_cast<std::uint32_t>(payload.size());
  const std::array<std::uint8_t, 4> header{
      static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  // One gathered write: the header and the payload leave in the same segment when they fit.
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(header),
                                                  asio::buffer(payload.data(), payload.size())};
  auto [ec, written] = co_await asio::async_write(writer.impl().socket, buffers, kNoThrow);
  if (ec) co_return fail(io_error(ec));
  co_return Status{};
}

asio::awaitable<Result<Bytes>> read_frame(RelayReader& reader) {
  auto& socket = reader.impl().socket;
  std::array<std::uint8_t, 4> header{};
  {
    auto [ec, n] = co_await asio::async_read(socket, asio::buffer(header), kNoThrow);
    if (ec) co_return fail(io_error(ec));
  }
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  if (length > kMaxFramePayload) co_return fail(frame_too_large_message(length));

  Bytes payload(std::min<std::size_t>(length, kFrameInitialReserve));
  std::size_t filled = 0;
  while (filled < length) {
    if (filled == payload.size()) {
      payload.resize(std::min<std::size_t>(length, payload.size() * 2));
    }
    auto [ec, n] = co_await asio::async_read(
        socket, asio::buffer(payload.data() + filled, payload.size() - filled), kNoThrow);
    filled += n;
    if (ec) co_return fail(io_error(ec));
  }
  co_return payload;
}

}  // namespace zr::session
