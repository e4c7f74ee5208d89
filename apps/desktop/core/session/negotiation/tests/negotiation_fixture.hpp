#pragma once
// One session manager with recorded events and windows, a signal client without a task (the
// test reads what was queued), a bridge map with no server, and a relay address that accepts
// connections but never answers, so host sessions started here stay in their handshake.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zr/base/base64.hpp"
#include "zr/base/event_sink.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/base/testing/temp_dir.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/base/log.hpp"
#include "zr/session/negotiation/negotiation.hpp"
#include "zr/session/negotiation/request_event.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::session::test {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using nlohmann::json;

struct Event {
  std::string name;
  json payload;
};

class RecordedEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), json::parse(payload_json)});
  }
  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<json> named(std::string_view name) const {
    std::vector<json> out;
    for (const auto& e : all()) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Keeps the raw texts as well, for checks of the exact form.
class RawEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex);
    texts.emplace_back(std::string(event), std::move(payload_json));
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> texts;
};

class TeeEvents : public EventSink {
 public:
  TeeEvents(std::shared_ptr<RecordedEvents> a, std::shared_ptr<RawEvents> b) : a_(std::move(a)), b_(std::move(b)) {}
  void emit(std::string_view event, std::string payload_json) override {
    b_->emit(event, payload_json);
    a_->emit(event, std::move(payload_json));
  }

 private:
  std::shared_ptr<RecordedEvents> a_;
  std::shared_ptr<RawEvents> b_;
};

class RecordedWindows : public WindowHost {
 public:
  Status open_viewer_window(const ViewerWindowSpec&) override { return {}; }
  void present_main_window() override {
    std::lock_guard lock(mutex);
    ++presented;
  }
  int presented_count() {
    std::lock_guard lock(mutex);
    return presented;
  }
  std::mutex mutex;
  int presented = 0;
};

struct Sent {
  std::string to;
  json payload;
};

inline crypto::Identity fresh_identity() { return crypto::Identity::from_secret(crypto::random_array<32>()); }
inline std::string fresh_session_id() { return to_hex(crypto::random_array<16>()); }
inline std::string key_text(const crypto::Identity& identity) { return base64::encode(identity.public_key()); }

// A viewer start as the viewer session would receive it.
struct StartedViewer {
  std::string session_id;
  OutgoingRequest request;
  protocol::Permissions permissions;
  std::string relay;
};

class NegotiationTest : public ::testing::Test {
 protected:
  NegotiationTest() {
    channel_ = std::make_shared<signal::CommandChannel>(io.get_executor(), signal::kCommandQueueCapacity);
    signal_client.tx = std::make_shared<signal::CommandQueue>(channel_);
    signal_client.status = std::make_shared<signal::SharedRecord<signal::ServerStatus>>(signal::ServerStatus{});
    signal_client.config = std::make_shared<signal::SharedRecord<signal::SignalConfig>>(signal::SignalConfig{});
    silent_relay.listen();
    relay_address = "127.0.0.1:" + std::to_string(silent_relay.local_endpoint().port());
    set_relay(relay_address);
    options.start_viewer = [this](const std::shared_ptr<SessionManager>&, std::string id, OutgoingRequest request,
                                  protocol::Permissions permissions, std::string relay) {
      started.push_back(StartedViewer{std::move(id), std::move(request), permissions, std::move(relay)});
    };
  }

  // Every warning written as it comes, so each row of a table sees its own line.
  void SetUp() override {
    SessionManagerOptions every_line;
    every_line.warning_window = 0ms;
    make_manager(every_line);
  }

  void make_manager(SessionManagerOptions manager_options) {
    SessionManagerDeps deps{io.get_executor(), std::make_shared<TeeEvents>(events, raw_events), windows, identity,
                            signal_client, bridge, dir, settings, {}};
    manager = SessionManager::create(std::move(deps), std::move(manager_options));
  }

  void set_relay(std::optional<std::string> relay) {
    signal_client.status->set(signal::ServerStatus{"online", std::move(relay), std::nullopt});
  }

  // Every negotiation payload queued so far.
  std::vector<Sent> drain() {
    std::vector<Sent> out;
    while (channel_->try_receive([&](boost::system::error_code, signal::SignalCommand command) {
      if (auto* send = std::get_if<signal::command::Send>(&command)) out.push_back({send->to, send->payload});
    })) {
    }
    return out;
  }

  // Handles one payload to completion (running whatever it spawned meanwhile).
  void handle(const std::string& from, json payload) {
    bool done = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          co_await handle_signal_payload(manager, from, std::move(payload), options);
          done = true;
        },
        asio::detached);
    run_until([&] { return done; });
    ASSERT_TRUE(done) << "the payload was not handled in time";
  }

  template <typename Pred>
  bool run_until(Pred pred, std::chrono::milliseconds bound = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_for(5ms);
    }
    return pred();
  }
  void run_for(std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_for(5ms);
    }
  }

  json request_payload(const std::string& session_id, const crypto::Identity& requester, bool use_password = true,
                       std::optional<std::string> alias = "Ana") {
    return json{{"kind", "session_request"},
                {"session_id", session_id},
                {"requester_alias", alias ? json(*alias) : json(nullptr)},
                {"public_key", key_text(requester)},
                {"use_password", use_password}};
  }

  // A request this device sent, waiting for `peer`; its page's end of the page-out channel.
  bridge::PageOutReceiver add_outgoing(const std::string& id, const std::string& peer) {
    auto [out_tx, out_rx] = bridge::make_channel<bridge::PageMessage>(io.get_executor());
    auto [in_tx, in_rx] = bridge::make_channel<std::string>(io.get_executor());
    auto [slot_out_tx, slot_out_rx] = bridge::make_channel<bridge::PageMessage>(io.get_executor());
    bridge::bridge_register(*bridge, id, bridge::BridgeSlot{std::move(slot_out_rx), std::move(in_tx)});
    OutgoingRequest request{peer, "Escritório", std::nullopt, {}, PageEnds{std::move(out_tx), std::move(in_rx)}};
    manager->pending_outgoing().try_lock().value()->insert_or_assign(id, std::move(request));
    return std::move(out_rx);
  }
  CancelToken add_active(const std::string& id, const std::string& peer, Role role) {
    CancelToken token = CancelToken::create(io.get_executor());
    manager->active().try_lock().value()->insert_or_assign(id, ActiveSession{peer, token, role});
    return token;
  }
  bool outgoing_has(const std::string& id) { return manager->pending_outgoing().try_lock().value()->contains(id); }
  bool incoming_has(const std::string& id) { return manager->pending_incoming().try_lock().value()->contains(id); }
  bool active_has(const std::string& id) { return manager->active().try_lock().value()->contains(id); }
  std::optional<IncomingRequest> take_incoming(const std::string& id) {
    auto guard = manager->pending_incoming().try_lock();
    auto it = (*guard)->find(id);
    if (it == (*guard)->end()) return std::nullopt;
    IncomingRequest request = std::move(it->second);
    (*guard)->erase(it);
    return request;
  }
  void store_password(const std::string& hash = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaA") {
    settings::Secrets secrets{hash};
    ASSERT_TRUE(settings::save_secrets(dir, secrets));
  }
  void set_settings(const std::function<void(settings::Settings&)>& change) {
    std::lock_guard lock(settings->mutex);
    change(settings->value);
  }

  // Messages queued on a page-out channel so far.
  std::vector<bridge::PageMessage> queued(bridge::PageOutReceiver& page) {
    std::vector<bridge::PageMessage> out;
    for (;;) {
      std::optional<std::optional<bridge::PageMessage>> got;
      asio::co_spawn(
          io, [&]() -> asio::awaitable<void> { got.emplace(co_await page.receive()); }, asio::detached);
      run_until([&] { return got.has_value(); }, 50ms);
      if (!got || !*got) break;
      out.push_back(std::move(**got));
    }
    return out;
  }

  asio::io_context io;
  TempDir data_dir{"zr-negotiation"};
  std::filesystem::path dir = data_dir.path();
  crypto::Identity identity = fresh_identity();
  crypto::Identity requester = fresh_identity();
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<RawEvents> raw_events = std::make_shared<RawEvents>();
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  signal::SignalClient signal_client;
  asio::ip::tcp::acceptor silent_relay{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::string relay_address;
  std::shared_ptr<bridge::BridgeState> bridge = std::make_shared<bridge::BridgeState>("0123", 4321);
  std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
  NegotiationOptions options;
  std::vector<StartedViewer> started;
  std::shared_ptr<SessionManager> manager;
  LogCapture logs{zr::log::kSession, spdlog::level::debug};

  ~NegotiationTest() override { manager.reset(); }

 private:
  std::shared_ptr<signal::CommandChannel> channel_;
};

}  // namespace zr::session::test
