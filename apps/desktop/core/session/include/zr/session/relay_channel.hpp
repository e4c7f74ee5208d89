#pragma once
// The handshake over relay frames and the sealed peer messages that follow it. Call order on
// each side: connect_relay, run_handshake, then any number of sends and receives. No sealed
// message is sent or accepted before the handshake succeeded.
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/channel.hpp"
#include "zr/crypto/handshake.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/host_msg.hpp"
#include "zr/protocol/viewer_msg.hpp"
#include "zr/session/relay_connection.hpp"
#include "zr/session/send_key.hpp"

namespace zr::session {

// Sends our plain Hello, waits up to `limits.peer_hello` (from the moment ours is written) for
// the peer's, and checks it against `peer_public_key` for the opposite role. Errors: "o outro
// lado não respondeu ao handshake", the frame's read error, the Hello's decode error, or
// "assinatura do par inválida". `identity` must outlive the call.
boost::asio::awaitable<Result<crypto::SessionKeys>> run_handshake(RelayReader& reader, RelayWriter& writer,
                                                                  const crypto::Identity& identity,
                                                                  std::string session_id, Role own_role,
                                                                  crypto::Key32 peer_public_key,
                                                                  RelayLimits limits = {});

// The channel halves made from the handshake's keys: the sending half for every task that may
// send, the receiving half for the one task that reads.
struct SessionChannel {
  std::shared_ptr<SharedSendKey> send;
  crypto::ChannelKey recv;
};
SessionChannel make_session_channel(boost::asio::any_io_executor executor, const crypto::SessionKeys& keys);

// One sealed message as one frame: encode, then seal and write under the sending lock.
boost::asio::awaitable<Status> send_host_msg(RelayWriter& writer, SharedSendKey& key, protocol::HostMsg msg);
// The same operation, as the host's outbound loop names it.
boost::asio::awaitable<Status> send_to_relay(RelayWriter& writer, SharedSendKey& key, protocol::HostMsg msg);
boost::asio::awaitable<Status> send_viewer_msg(RelayWriter& writer, SharedSendKey& key, protocol::ViewerMsg msg);

// Reads one frame, opens it ("falha ao decifrar", "mensagem fora de ordem") and decodes the
// message (its decode error's text). A failed open leaves `key`'s counter as it was.
boost::asio::awaitable<Result<protocol::ViewerMsg>> recv_viewer_msg(RelayReader& reader, crypto::ChannelKey& key);
boost::asio::awaitable<Result<protocol::HostMsg>> recv_host_msg(RelayReader& reader, crypto::ChannelKey& key);

// The raw forms under the two above: plaintext bytes in, plaintext bytes out.
boost::asio::awaitable<Status> send_sealed(RelayWriter& writer, SharedSendKey& key, ByteView plaintext);
boost::asio::awaitable<Result<Bytes>> recv_sealed(RelayReader& reader, crypto::ChannelKey& key);

}  // namespace zr::session
