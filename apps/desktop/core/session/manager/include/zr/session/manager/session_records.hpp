#pragma once
// The entries of the session manager's maps, and the approval channel that lets the host's
// user accept a session that is already running and waits for the unattended password.
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/bridge/page_channel.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/session/manager/cancel_token.hpp"
#include "zr/session/relay_role.hpp"

namespace zr::session {

// The sending end of the one-shot approval channel. Dropping it unsent closes the channel,
// which the waiting host session reads as a refusal.
class ApprovalSender {
 public:
  ApprovalSender() = default;
  explicit ApprovalSender(bridge::ChannelSender<protocol::Permissions> sender) : sender_(std::move(sender)) {}
  // Sends once; false when nobody waits any more. The channel is closed afterwards.
  bool send(protocol::Permissions permissions) {
    const bool sent = sender_.send(std::move(permissions));
    sender_.reset();
    return sent;
  }
  bool valid() const { return sender_.valid(); }

 private:
  bridge::ChannelSender<protocol::Permissions> sender_;
};

class ApprovalReceiver {
 public:
  ApprovalReceiver() = default;
  explicit ApprovalReceiver(bridge::ChannelReceiver<protocol::Permissions> receiver) : receiver_(std::move(receiver)) {}
  // The permissions the user granted, or nothing once the sending end is gone unsent.
  boost::asio::awaitable<std::optional<protocol::Permissions>> receive() { return receiver_.receive(); }

 private:
  bridge::ChannelReceiver<protocol::Permissions> receiver_;
};

struct ApprovalChannel {
  ApprovalSender sender;
  ApprovalReceiver receiver;
};
ApprovalChannel make_approval_channel(const boost::asio::any_io_executor& executor);

// The session's ends of its page channels.
struct PageEnds {
  bridge::PageOutSender page_out;
  bridge::PageInReceiver page_in;
};

// A request this device sent, waiting for the host's answer.
struct OutgoingRequest {
  std::string peer;
  std::optional<std::string> peer_alias;
  std::optional<std::string> saved_password;
  crypto::Key32 peer_key{};
  std::optional<PageEnds> page;
};

// A request this device received, waiting for the local user.
struct IncomingRequest {
  std::optional<ApprovalSender> approval;
  std::string from;
  std::optional<std::string> alias;
  crypto::Key32 peer_key{};
};

// A session whose task runs, on either side.
struct ActiveSession {
  std::string peer;
  CancelToken cancel;
  Role role = Role::host;
  // A viewer's session keeps the alias its request had: a viewer window whose page starts only
  // after the host accepted still names the peer as the window's title already does.
  std::optional<std::string> peer_alias = std::nullopt;
};

}  // namespace zr::session
