#include "signal_task.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "zr/base/base64.hpp"
#include "zr/base/log.hpp"
#include "zr/base/log_safe.hpp"
#include "zr/base/repeated_warnings.hpp"
#include "zr/protocol/signal/json_text.hpp"
#include "ws_connection.hpp"

namespace zr::signal::detail {
namespace {

namespace asio = boost::asio;
using asio::experimental::make_parallel_group;
using asio::experimental::wait_for_one;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

bool is_closed(const error_code& ec) { return ec == asio::experimental::error::channel_closed; }

// How an established connection ended: without an error, or with one; or because the command
// queue was closed (every handle is gone), which ends the task.
struct Ending {
  std::optional<std::string> error;
  bool queue_closed = false;
};

// What one connection attempt came to.
enum class Attempt { connection_ended, failed, queue_closed };

asio::awaitable<OpenResult> open_connection(asio::any_io_executor strand, const std::string& url,
                                            const SignalClientOptions& options) {
  auto parsed = parse_ws_url(url);
  if (!parsed) co_return Failure<std::string>{parsed.error()};
  OpenOptions open{Clock::now() + options.timings.open_timeout, options.timings.max_message_bytes,
                   options.timings.close_grace, options.trust.ca_file};
  if (parsed->tls) co_return co_await open_tls(strand, std::move(*parsed), std::move(open));
  co_return co_await open_plain(strand, std::move(*parsed), std::move(open));
}

struct ChannelsClosedAtEnd {
  std::shared_ptr<CommandChannel> commands;
  std::shared_ptr<RelayedPayloadChannel> relayed;
  ~ChannelsClosedAtEnd() {
    if (commands) commands->close();
    if (relayed) relayed->close();
  }
};

class Task {
 public:
  Task(asio::any_io_executor strand, TaskContext context)
      : strand_(std::move(strand)),
        c_(std::move(context)),
        log_(zr::log::get(zr::log::kSignal)),
        server_warnings_(strand_, log_, c_.options.timings.warning_window) {}

  // Never gives up while the program runs: a failed attempt, or a failure of the task itself,
  // is followed by the back-off step. Returns once the command queue is closed.
  asio::awaitable<void> run() {
    const auto& t = c_.options.timings;
    Millis backoff = t.backoff_initial;
    bool use_fallback = false;
    for (;;) {
      const SignalConfig config = c_.config->get();
      Attempt attempt = Attempt::failed;
      std::optional<std::string> failure;
      try {
        attempt = co_await attempt_connection(config, use_fallback);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      if (failure) {
        log_->error("falha na tarefa de sinalização: {}", *failure);
        set_status({"offline", std::nullopt, "Sem conexão: " + *failure});
      }
      if (attempt == Attempt::queue_closed) co_return;
      if (attempt == Attempt::connection_ended) {
        backoff = t.backoff_initial;
        asio::steady_timer pause(strand_, t.reconnect_pause);
        co_await pause.async_wait(kTuple);
        continue;
      }
      if (config.fallback_url) use_fallback = !use_fallback;
      if (!co_await back_off(backoff)) co_return;  // every handle is gone
      backoff = std::min(backoff * 2, t.backoff_max);
    }
  }

 private:
  using WaitingLookups = std::map<std::string, std::vector<LookupReplySlot>>;

  // Opens a connection to the configured (or fallback) server and serves it until it ends.
  asio::awaitable<Attempt> attempt_connection(const SignalConfig& config, bool use_fallback) {
    const std::string target = use_fallback && config.fallback_url ? *config.fallback_url : config.url;
    set_status({"connecting", std::nullopt, "Conectando a " + target});
    if (c_.options.before_attempt) c_.options.before_attempt();
    auto opened = co_await open_connection(strand_, target, c_.options);
    if (!opened) {
      log_->warn("falha ao conectar em {}: {}", target, opened.error());
      set_status({"offline", std::nullopt, "Sem conexão: " + opened.error()});
      co_return Attempt::failed;
    }
    Ending ending;
    {
      std::unique_ptr<WsConnection> connection = std::move(*opened);
      ending = co_await serve(*connection, config);
      // The server is told the client leaves; the stream goes with the connection object.
      if (ending.queue_closed) connection->start_close();
    }  // the connection, its lookups and its timers are gone before anything else is said
    if (ending.queue_closed) {
      set_status({"offline", std::nullopt, std::nullopt});
      co_return Attempt::queue_closed;
    }
    if (ending.error) {
      log_->warn("sinalização caiu: {}", *ending.error);
    } else {
      log_->info("sessão de sinalização encerrada; reconectando");
    }
    set_status({"offline", std::nullopt, "Reconectando…"});
    co_return Attempt::connection_ended;
  }

  void set_status(ServerStatus status) {
    c_.status->set(status);
    emit("server-status", server_status_write_json(status));
  }

  void emit(std::string_view event, std::string payload) {
    if (!c_.events) return;
    try {
      c_.events->emit(event, std::move(payload));
    } catch (...) {
      // An event that cannot be delivered changes nothing here.
    }
  }

  void emit_wake_result(const std::string& device_id, std::uint32_t helpers, bool offline) {
    std::string payload;
    protocol::write_json_value(payload, nlohmann::json{{"device_id", device_id}, {"helpers", helpers}, {"offline", offline}});
    emit("wake-result", std::move(payload));
  }

  // Waits `delay` while answering commands as an unconnected client does. False when the
  // queue has been closed.
  asio::awaitable<bool> back_off(Millis delay) {
    asio::steady_timer timer(strand_, delay);
    for (;;) {
      auto outcome_order = co_await make_parallel_group(c_.commands->async_receive(asio::deferred), timer.async_wait(asio::deferred))
              .async_wait(wait_for_one(), asio::use_awaitable);
      auto& [order, command_ec, command, timer_ec] = outcome_order;
      bool stop = false;
      for (std::size_t which : order) {
        if (which == 0) {
          if (is_closed(command_ec)) co_return false;
          if (!command_ec && handle_offline(command)) stop = true;
        } else if (!timer_ec) {
          stop = true;
        }
      }
      if (stop) co_return true;
    }
  }

  // True when the command ends the wait.
  bool handle_offline(SignalCommand& command) {
    if (auto* lookup = std::get_if<command::Lookup>(&command)) {
      lookup->reply.send(Failure<std::string>{"sem conexão com o servidor"});
    } else if (auto* wake = std::get_if<command::Wake>(&command)) {
      emit_wake_result(wake->device_id, 0, true);
    } else if (std::holds_alternative<command::Reconnect>(command)) {
      return true;
    }
    return false;  // a Send without a connection is dropped
  }

  // Call sites build the text first: g++ 12 destroys temporaries inside a co_await
  // expression twice, so none are made there.
  asio::awaitable<std::optional<Ending>> send(WsConnection& connection, std::string text) {
    auto sent = co_await connection.send_text(std::move(text));
    if (!sent) co_return Ending{sent.error()};
    co_return std::nullopt;
  }

  asio::awaitable<Ending> serve(WsConnection& connection, const SignalConfig& config) {
    const auto& t = c_.options.timings;
    protocol::client::Register hello{c_.identity.device_id(), base64::encode(c_.identity.public_key()),
                                     registration_alias(config.alias), std::string(protocol::kAppVersion),
                                     protocol::kProtoVersion};
    std::string hello_text = encode_client_msg(hello);
    if (auto end = co_await send(connection, std::move(hello_text))) co_return *end;

    WaitingLookups waiting;
    asio::steady_timer ping_timer(strand_), idle_timer(strand_);
    auto next_ping = Clock::now() + t.ping_interval;  // the interval's immediate first tick is dropped
    auto last_arrival = Clock::now();
    for (;;) {
      ping_timer.expires_at(next_ping);
      idle_timer.expires_at(last_arrival + t.idle_timeout);
      auto outcome_order = co_await make_parallel_group(c_.commands->async_receive(asio::deferred),
                                       connection.incoming().async_receive(asio::deferred),
                                       ping_timer.async_wait(asio::deferred), idle_timer.async_wait(asio::deferred))
              .async_wait(wait_for_one(), asio::use_awaitable);
      auto& [order, command_ec, command, incoming_ec, incoming, ping_ec, idle_ec] = outcome_order;
      // Everything that completed in this round is handled, in completion order, so nothing a
      // cancelled branch had already taken is lost.
      for (std::size_t which : order) {
        std::optional<Ending> end;
        switch (which) {
          case 0:
            if (is_closed(command_ec)) co_return Ending{std::nullopt, true};
            if (!command_ec) end = co_await on_command(connection, waiting, command);
            break;
          case 1:
            if (!incoming_ec) {
              last_arrival = Clock::now();
              end = on_incoming(waiting, incoming);
            }
            break;
          case 2:
            if (!ping_ec) {
              next_ping += t.ping_interval;  // missed ticks follow one after another
              std::string ping = encode_client_msg(protocol::client::Ping{});
              end = co_await send(connection, std::move(ping));
            }
            break;
          case 3:
            if (!idle_ec && Clock::now() >= last_arrival + t.idle_timeout) end = Ending{"sem resposta do servidor"};
            break;
        }
        if (end) co_return *end;
      }
    }
  }

  asio::awaitable<std::optional<Ending>> on_command(WsConnection& connection, WaitingLookups& waiting,
                                                    SignalCommand& command) {
    if (auto* lookup = std::get_if<command::Lookup>(&command)) {
      // The slot is in the map before the question leaves, so no answer can miss it.
      waiting[lookup->device_id].push_back(std::move(lookup->reply));
      std::string text = encode_client_msg(protocol::client::Lookup{lookup->device_id});
      co_return co_await send(connection, std::move(text));
    }
    if (auto* message = std::get_if<command::Send>(&command)) {
      std::string text = encode_client_msg(protocol::client::Signal{std::move(message->to), std::move(message->payload)});
      co_return co_await send(connection, std::move(text));
    }
    if (auto* wake = std::get_if<command::Wake>(&command)) {
      std::string text = encode_client_msg(protocol::client::Wake{std::move(wake->device_id), std::move(wake->mac)});
      co_return co_await send(connection, std::move(text));
    }
    connection.start_close();  // Reconnect: no wait for the server's reply
    co_return Ending{};
  }

  std::optional<Ending> on_incoming(WaitingLookups& waiting, Incoming& incoming) {
    switch (incoming.kind) {
      case Incoming::Kind::Ended: return Ending{"conexão fechada pelo servidor"};
      case Incoming::Kind::Failed: return Ending{incoming.error};
      case Incoming::Kind::Close: return Ending{"servidor encerrou"};
      case Incoming::Kind::Other: return std::nullopt;
      case Incoming::Kind::Text: break;
    }
    auto msg = protocol::server_msg_from_json(incoming.text);
    if (!msg) {
      server_warnings_.warn("mensagem inválida", fmt::format("mensagem inválida: {}", msg.error()));
      return std::nullopt;
    }
    std::visit([&](auto& m) { on_server_msg(waiting, m); }, *msg);
    return std::nullopt;
  }

  void on_server_msg(WaitingLookups&, protocol::server::Registered& m) {
    log_->info("registrado; relay {}", m.relay.addr);
    set_status({"online", m.relay.addr, std::nullopt});
  }
  void on_server_msg(WaitingLookups& waiting, protocol::server::LookupResult& m) {
    auto it = waiting.find(m.device_id);
    if (it == waiting.end()) return;
    auto slots = std::move(it->second);
    waiting.erase(it);
    for (auto& slot : slots) slot.send(m);
  }
  void on_server_msg(WaitingLookups&, protocol::server::Signal& m) {
    if (c_.relayed) c_.relayed->try_send(error_code{}, RelayedPayload{std::move(m.from), std::move(m.payload)});
  }
  void on_server_msg(WaitingLookups&, protocol::server::WakeResult& m) { emit_wake_result(m.device_id, m.helpers, false); }
  void on_server_msg(WaitingLookups&, protocol::server::Error& m) {
    // The server's text goes into the line with its control characters written out.
    server_warnings_.warn("erro do servidor", fmt::format("erro do servidor {}: {}",
                                                          protocol::server_error_code_log_name(m.code),
                                                          log_safe(m.message)));
    std::string payload;
    protocol::write_json_value(payload, nlohmann::json{{"code", protocol::server_error_code_to_value(m.code)}, {"message", m.message}});
    emit("server-error", std::move(payload));
  }
  void on_server_msg(WaitingLookups&, protocol::server::Pong&) {}

  asio::any_io_executor strand_;
  TaskContext c_;
  std::shared_ptr<spdlog::logger> log_;
  // What a server can send without end: unreadable messages, error messages.
  log::RepeatedWarnings server_warnings_;
};

// Unicode white space (the characters with the White_Space property).
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the next code point of a UTF-8 text; a broken byte counts as a non-space character.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = b(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  i += length;
  return c;
}

}  // namespace

std::optional<std::string> registration_alias(const std::optional<std::string>& alias) {
  if (!alias) return std::nullopt;
  for (std::size_t i = 0; i < alias->size();) {
    if (!is_unicode_space(next_code_point(*alias, i))) return alias;
  }
  return std::nullopt;
}

asio::awaitable<void> signal_task(TaskContext context) {
  // However the task ends (its queue closed, or its frame destroyed with the runtime), its two
  // channels close with it: a caller then gets "canal fechado" instead of waiting for ever, and
  // the payload dispatcher's loop ends.
  ChannelsClosedAtEnd closing{context.commands, context.relayed};
  Task task(co_await asio::this_coro::executor, std::move(context));
  co_await task.run();
}

}  // namespace zr::signal::detail
