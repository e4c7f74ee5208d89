#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "relay_stream_impl.hpp"
#include "zr/base/log.hpp"
#include "zr/protocol/hello_codec.hpp"
#include "zr/session/relay_channel.hpp"

namespace zr::session {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// Racing needs a default-constructible result; Result has none.
asio::awaitable<std::optional<Result<Bytes>>> read_frame_optional(RelayReader& reader) {
  co_return co_await read_frame(reader);
}

}  // namespace

asio::awaitable<Result<crypto::SessionKeys>> run_handshake(RelayReader& reader, RelayWriter& writer,
                                                           const crypto::Identity& identity, std::string session_id,
                                                           Role own_role, crypto::Key32 peer_public_key,
                                                           RelayLimits limits) {
  const ByteView context = as_bytes(session_id);
  crypto::HandshakeState state = crypto::handshake_start(identity, context, own_role);
  protocol::Hello own_hello;
  own_hello.eph_pub = state.eph_pub;
  own_hello.signature.assign(state.signature.begin(), state.signature.end());
  const Bytes own_hello_bytes = protocol::encode_compact(own_hello);
  if (auto written = co_await write_frame(writer, own_hello_bytes); !written) {
    co_return fail(written.error());
  }

  asio::steady_timer deadline(co_await asio::this_coro::executor, limits.peer_hello);
  auto raced = co_await (read_frame_optional(reader) || deadline.async_wait(kNoThrow));
  if (raced.index() == 1) co_return fail("o outro lado não respondeu ao handshake");
  Result<Bytes> frame = std::move(*std::get<0>(raced));
  if (!frame) co_return fail(frame.error());

  auto peer_hello = protocol::hello_from_compact(*frame);
  if (!peer_hello) co_return fail(peer_hello.error().message);

  auto keys = crypto::handshake_finish(std::move(state), peer_public_key, *peer_hello);
  if (!keys) co_return fail(std::string(crypto::crypto_error_text(keys.error())));

  log::get(log::kSession)->info("handshake concluído ({})", role_log_name(own_role));
  co_return std::move(keys).value();
}

SessionChannel make_session_channel(asio::any_io_executor executor, const crypto::SessionKeys& keys) {
  return SessionChannel{
      std::make_shared<SharedSendKey>(std::move(executor), crypto::ChannelKey(keys.send_key, keys.send_counter)),
      crypto::ChannelKey(keys.recv_key, keys.recv_counter)};
}

}  // namespace zr::session
