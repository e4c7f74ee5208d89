#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "handlers.hpp"
#include "zr/base/bytes.hpp"
#include "zr/base/flow.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/session/negotiation/negotiation.hpp"

namespace zr::session {

namespace asio = boost::asio;
namespace detail = negotiation_detail;
namespace payload = protocol::payload;

namespace {

// Session IDs are 16 random bytes in lowercase hexadecimal. Anything else is refused before it
// can reach a window label, the relay's hello line or the handshake context.
constexpr std::size_t kSessionIdLength = 32;

const std::string* session_id_of(const protocol::SignalPayload& payload) {
  return std::visit(
      [](const auto& p) -> const std::string* {
        if constexpr (requires { p.session_id; }) {
          return &p.session_id;
        } else {
          return nullptr;
        }
      },
      payload);
}

}  // namespace

asio::awaitable<void> handle_signal_payload(std::shared_ptr<SessionManager> manager, std::string from,
                                            nlohmann::json value, const NegotiationOptions& options) {
  auto& warnings = manager->peer_warnings();
  auto read = protocol::signal_payload_from_value(std::move(value));
  if (!read) {
    // Only the sender's ID: the payload is the peer's text.
    warnings.warn("sinal inválido", fmt::format("sinal inválido de {}", log_safe(from)));
    co_return;
  }
  protocol::SignalPayload payload = std::move(read).value();
  if (const std::string* id = session_id_of(payload); id && !is_lower_hex(*id, kSessionIdLength)) {
    warnings.warn("sinal com ID de sessão inválido", fmt::format("sinal de {} com ID de sessão inválido", log_safe(from)));
    co_return;
  }

  if (auto* request = std::get_if<payload::SessionRequest>(&payload)) {
    co_await detail::handle_session_request(std::move(manager), std::move(from), std::move(*request));
  } else if (auto* accept = std::get_if<payload::SessionAccept>(&payload)) {
    co_await detail::handle_session_accept(std::move(manager), std::move(from), std::move(*accept), options);
  } else if (auto* reject = std::get_if<payload::SessionReject>(&payload)) {
    co_await detail::handle_session_reject(std::move(manager), std::move(from), std::move(*reject));
  } else if (auto* end = std::get_if<payload::SessionEnd>(&payload)) {
    co_await detail::handle_session_end(std::move(manager), std::move(from), std::move(*end));
  } else if (auto* wake = std::get_if<payload::Wake>(&payload)) {
    detail::handle_wake(*manager, from, *wake, options);
  }
}

asio::awaitable<void> signal_payload_dispatcher(std::shared_ptr<SessionManager> manager,
                                                std::shared_ptr<signal::RelayedPayloadChannel> relayed,
                                                NegotiationOptions options) {
  for (;;) {
    auto [ec, pair] = co_await relayed->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;  // closed: the signal task is gone
    // One payload at a time: the next is taken only after this one is fully handled. A fault
    // in one (a bug, an allocation failure) must not end the dispatcher for every later one.
    std::string from = pair.from;
    try {
      co_await handle_signal_payload(manager, std::move(pair.from), std::move(pair.payload), options);
    } catch (const std::exception& error) {
      zr::log::get(zr::log::kSession)->error("falha tratando sinal de {}: {}", log_safe(from), error.what());
    }
  }
}

void start_signal_payload_dispatcher(const std::shared_ptr<SessionManager>& manager,
                                     std::shared_ptr<signal::RelayedPayloadChannel> relayed,
                                     NegotiationOptions options) {
  spawn_flow(manager->executor(), signal_payload_dispatcher(manager, std::move(relayed), std::move(options)),
             asio::detached);
}

}  // namespace zr::session
