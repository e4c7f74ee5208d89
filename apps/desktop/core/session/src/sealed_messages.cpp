#include "zr/session/relay_channel.hpp"

namespace zr::session {

namespace asio = boost::asio;

asio::awaitable<Status> send_sealed(RelayWriter& writer, SharedSendKey& key, ByteView plaintext) {
  co_return co_await key.seal_and_write(writer, plaintext);
}

asio::awaitable<Result<Bytes>> recv_sealed(RelayReader& reader, crypto::ChannelKey& key) {
  auto frame = co_await read_frame(reader);
  if (!frame) co_return fail(frame.error());
  auto plaintext = key.open(*frame);
  if (!plaintext) co_return fail(std::string(crypto::crypto_error_text(plaintext.error())));
  co_return std::move(plaintext).value();
}

asio::awaitable<Status> send_host_msg(RelayWriter& writer, SharedSendKey& key, protocol::HostMsg msg) {
  const Bytes encoded = protocol::encode_compact(msg);
  co_return co_await key.seal_and_write(writer, encoded);
}

asio::awaitable<Status> send_to_relay(RelayWriter& writer, SharedSendKey& key, protocol::HostMsg msg) {
  co_return co_await send_host_msg(writer, key, std::move(msg));
}

asio::awaitable<Status> send_viewer_msg(RelayWriter& writer, SharedSendKey& key, protocol::ViewerMsg msg) {
  const Bytes encoded = protocol::encode_compact(msg);
  co_return co_await key.seal_and_write(writer, encoded);
}

asio::awaitable<Result<protocol::ViewerMsg>> recv_viewer_msg(RelayReader& reader, crypto::ChannelKey& key) {
  auto plaintext = co_await recv_sealed(reader, key);
  if (!plaintext) co_return fail(plaintext.error());
  auto msg = protocol::viewer_msg_from_compact(*plaintext);
  if (!msg) co_return fail(msg.error().message);
  co_return std::move(msg).value();
}

asio::awaitable<Result<protocol::HostMsg>> recv_host_msg(RelayReader& reader, crypto::ChannelKey& key) {
  auto plaintext = co_await recv_sealed(reader, key);
  if (!plaintext) co_return fail(plaintext.error());
  auto msg = protocol::host_msg_from_compact(*plaintext);
  if (!msg) co_return fail(msg.error().message);
  co_return std::move(msg).value();
}

}  // namespace zr::session
