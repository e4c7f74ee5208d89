// A viewer session against a scripted host through the loopback relay, with the viewer page
// played by a WebSocket client on the real bridge.
#include "zr/session/viewer/viewer_session.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "viewer_page.hpp"
#include "viewer_test_support.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/protocol/page/host_msg_page.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"
#include "zr/session/testing/loopback_relay.hpp"

namespace zr::session::test {
namespace {

namespace host = protocol::host;
namespace viewer = protocol::viewer;
using session::testing::FrameAction;
using session::testing::FrameContext;
using session::testing::LoopbackRelay;

// The host's side of the relay, driven step by step by the test.
class ScriptedHost {
 public:
  ScriptedHost(Runtime& runtime, crypto::Identity identity) : runtime_(runtime), identity_(std::move(identity)) {}
  ~ScriptedHost() { drop(); }

  bool connect(const std::string& relay, const std::string& session_id, const crypto::Key32& viewer_key) {
    auto ok = runtime_.run([](ScriptedHost* self, std::string relay, std::string id,
                              crypto::Key32 key) -> asio::awaitable<bool> {
      auto connected = co_await connect_relay(relay, id, Role::host);
      if (!connected) co_return false;
      self->connection_.emplace(std::move(connected).value());
      auto keys = co_await run_handshake(self->connection_->reader, self->connection_->writer, self->identity_, id,
                                         Role::host, key);
      if (!keys) {
        self->handshake_error_ = keys.error().describe();
        co_return false;
      }
      self->channel_.emplace(make_session_channel(co_await asio::this_coro::executor, *keys));
      co_return true;
    }(this, relay, session_id, viewer_key));
    return ok.value_or(false);
  }
  const std::string& handshake_error() const { return handshake_error_; }

  bool send(protocol::HostMsg msg) {
    auto sent = runtime_.run([](ScriptedHost* self, protocol::HostMsg m) -> asio::awaitable<bool> {
      auto status = co_await send_host_msg(self->connection_->writer, *self->channel_->send, std::move(m));
      co_return status.ok();
    }(this, std::move(msg)));
    return sent.value_or(false);
  }

  // The next viewer message, or the read's error text.
  Result<protocol::ViewerMsg> receive() {
    auto got = runtime_.run([](ScriptedHost* self) -> asio::awaitable<Result<protocol::ViewerMsg>> {
      co_return co_await recv_viewer_msg(self->connection_->reader, self->channel_->recv);
    }(this));
    if (!got) return fail("nothing within the time limit");
    return std::move(*got);
  }
  // Messages up to and including the first that satisfies `last`.
  std::vector<protocol::ViewerMsg> receive_until(const std::function<bool(const protocol::ViewerMsg&)>& last) {
    std::vector<protocol::ViewerMsg> out;
    for (int i = 0; i < 1000; ++i) {
      auto msg = receive();
      if (!msg) {
        ADD_FAILURE() << "host read failed: " << msg.error().describe();
        break;
      }
      out.push_back(*msg);
      if (last(*msg)) break;
    }
    return out;
  }

  // Closes the host's end of the relay.
  void drop() {
    runtime_.run([](ScriptedHost* self) -> asio::awaitable<void> {
      self->channel_.reset();
      self->connection_.reset();
      co_return;
    }(this));
  }

 private:
  Runtime& runtime_;
  crypto::Identity identity_;
  std::optional<RelayConnection> connection_;
  std::optional<SessionChannel> channel_;
  std::string handshake_error_;
};

template <typename T>
auto is = [](const protocol::ViewerMsg& msg) { return std::holds_alternative<T>(msg); };

nlohmann::json status_json(const std::string& state, std::string_view message) {
  return nlohmann::json{{"message", message}, {"state", state}, {"t", "status"}};
}

host::Ready ready_with(bool clipboard_text) {
  host::Ready ready;
  ready.monitors = {protocol::MonitorInfo{0, "tela", 0, 0, 800, 600, true}};
  ready.active = 0;
  ready.permissions.clipboard_text = clipboard_text;
  ready.host_alias = "host";
  return ready;
}

class ViewerSessionTest : public ::testing::Test {
 protected:
  ViewerSessionTest() : host_identity_(fresh_identity()) {}
  ~ViewerSessionTest() override {
    host_.reset();
    page_.reset();
    world_.reset();
    relay_.reset();
    runtime_.stop();
  }

  void SetUp() override {
    auto started = bridge::start_bridge(runtime_.executor());
    ASSERT_TRUE(started.ok()) << started.error().describe();
    world_.emplace(runtime_, *started);
    host_.emplace(runtime_, host_identity_);
  }

  void use_relay(session::testing::RelayOptions options = {}) { relay_.emplace(std::move(options)); }

  // What start and the accept handling do before the task runs: the page's slot in the
  // bridge, the request's page ends, then the task.
  // With `page_first` the page is connected to the bridge before the task starts, as a
  // window opened while the request waited is.
  std::string begin(std::optional<std::string> saved_password = std::nullopt,
                    std::optional<std::string> relay_address = std::nullopt, bool page_first = false) {
    if (!relay_) use_relay();
    session_id_ = bridge::random_hex_token(16);
    auto [out_sender, out_receiver] = bridge::make_channel<bridge::PageMessage>(runtime_.executor());
    auto [in_sender, in_receiver] = bridge::make_channel<std::string>(runtime_.executor());
    bridge::bridge_register(*world_->bridge, session_id_, bridge::BridgeSlot{std::move(out_receiver), std::move(in_sender)});
    OutgoingRequest request{host_identity_.device_id(), "Ana", std::move(saved_password), host_identity_.public_key(),
                            PageEnds{std::move(out_sender), std::move(in_receiver)}};
    if (page_first) {
      open_page();
      const auto until = std::chrono::steady_clock::now() + kWait;
      while (world_->bridge->has_slot(session_id_) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(2ms);
      }
    }
    spawn_viewer_session(world_->manager, ViewerSessionStart{session_id_, std::move(request), protocol::Permissions{},
                                                             relay_address.value_or(relay_->address()),
                                                             short_options()});
    return session_id_;
  }

  static ViewerSessionOptions short_options() {
    ViewerSessionOptions options;
    options.clipboard_interval = 10ms;
    // No test here waits for these limits: generous, so a loaded machine cannot trip them.
    options.relay.connect = 2 * kWait;
    options.relay.peer_hello = 2 * kWait;
    return options;
  }

  Page& open_page() {
    page_.emplace(world_->bridge->port(), std::chrono::duration_cast<std::chrono::seconds>(kWait));
    page_->send("auth " + world_->bridge->token() + " " + session_id_);
    return *page_;
  }

  // The host is in and the page has "connecting" and "connected".
  void connect_both(std::optional<std::string> saved_password = std::nullopt) {
    begin(std::move(saved_password));
    ASSERT_TRUE(host_->connect(relay_->address(), session_id_, world_->identity.public_key()))
        << host_->handshake_error();
    Page& page = open_page();
    EXPECT_EQ(page.read().json(), status_json("connecting", kConnectingText));
    EXPECT_EQ(page.read().json(), status_json("connected", kConnectedText));
  }

  // Reads the page up to its "ended" status; that status's message.
  std::optional<std::string> ended_text() {
    for (int i = 0; i < 1000; ++i) {
      Page::Got got = page_->read();
      if (got.ec) return std::nullopt;
      if (!got.text) continue;
      auto value = got.json();
      if (value.value("t", "") == "status" && value.value("state", "") == "ended") return value["message"].get<std::string>();
    }
    return std::nullopt;
  }

  bool active_empty() {
    auto size = runtime_.run([](std::shared_ptr<SessionManager> m) -> asio::awaitable<std::size_t> {
      auto active = co_await m->active().lock();
      co_return active->size();
    }(world_->manager));
    return size == std::size_t{0};
  }

  // The task has run its last step: only the test still holds the manager.
  bool task_gone() {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (world_->manager.use_count() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return world_->manager.use_count() == 1;
  }

  // The whole ending seen from outside: page status and close, the last event, session_end
  // to the host, nothing left in the maps or running.
  void expect_ended(const std::optional<std::string>& reason) {
    auto text = ended_text();
    ASSERT_TRUE(text) << "the page got no \"ended\" status";
    EXPECT_EQ(*text, reason ? "Sessão encerrada: " + *reason : std::string(kSessionEndedText));
    EXPECT_TRUE(page_->closed_by_bridge());
    ASSERT_TRUE(world_->events->wait_state("ended"));
    auto states = world_->events->states();
    nlohmann::json last = states.back();
    EXPECT_EQ(last["state"], "ended");
    EXPECT_EQ(last["role"], "viewer");
    EXPECT_EQ(last["peer"], host_identity_.device_id());
    if (reason) {
      EXPECT_EQ(last["message"], *reason);
    } else {
      EXPECT_TRUE(last["message"].is_null());
    }
    auto end = world_->signal.wait_sent("session_end");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->first, host_identity_.device_id());
    EXPECT_EQ(end->second["session_id"], session_id_);
    EXPECT_TRUE(active_empty());
    EXPECT_FALSE(world_->bridge->has_slot(session_id_));
    EXPECT_TRUE(task_gone());
  }

  Runtime runtime_;
  crypto::Identity host_identity_;
  std::optional<LoopbackRelay> relay_;
  std::optional<ViewerWorld> world_;
  std::optional<ScriptedHost> host_;
  std::optional<Page> page_;
  std::string session_id_;
};

TEST_F(ViewerSessionTest, HostMessagesReachThePageAndPageInputReachesTheHost) {
  connect_both("segredo");
  // The session is known as running while it connects.
  auto states = world_->events->states();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states[0], (nlohmann::json{{"session_id", session_id_},
                                       {"role", "viewer"},
                                       {"peer", host_identity_.device_id()},
                                       {"peer_alias", "Ana"},
                                       {"state", "connecting"},
                                       {"message", nullptr}}));
  EXPECT_FALSE(active_empty());

  // Authentication with the saved password.
  ASSERT_TRUE(host_->send(host::AuthRequired{}));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(host::AuthRequired{}));
  page_->send("__auth_saved__");
  auto auth = host_->receive();
  ASSERT_TRUE(auth.ok()) << auth.error().describe();
  EXPECT_EQ(*auth, protocol::ViewerMsg(viewer::Auth{"segredo"}));
  ASSERT_TRUE(host_->send(host::AuthResult{true}));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(host::AuthResult{true}));

  // Ready and Cursor as texts; a frame as one binary message.
  ASSERT_TRUE(host_->send(ready_with(true)));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(ready_with(true)));
  // With Ready the main window is told the session runs.
  ASSERT_TRUE(world_->events->wait_state("active"));
  EXPECT_EQ(world_->events->states().back(), (nlohmann::json{{"session_id", session_id_},
                                                             {"role", "viewer"},
                                                             {"peer", host_identity_.device_id()},
                                                             {"peer_alias", "Ana"},
                                                             {"state", "active"},
                                                             {"message", nullptr}}));
  // A viewer page that asks only now still learns the peer's alias.
  auto info = runtime_.run(world_->manager->session_info(session_id_));
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->peer_alias, "Ana");
  const Bytes jpeg = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
  ASSERT_TRUE(host_->send(host::Frame{1, 0x01020304, 5, 640, 480, true, jpeg}));
  Page::Got frame = page_->read();
  EXPECT_FALSE(frame.text);
  const std::string expected_frame = std::string{2, 1, 1, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0} +
                                     std::string{static_cast<char>(0x80), 2, 0, 0, static_cast<char>(0xE0), 1, 0, 0} +
                                     to_string(jpeg);
  EXPECT_EQ(frame.data, expected_frame);
  EXPECT_EQ(frame.data.size(), bridge::kFrameHeaderSize + jpeg.size());
  ASSERT_TRUE(host_->send(host::Cursor{-3, 9, true}));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(host::Cursor{-3, 9, true}));

  // The page's texts: readable forms go to the host unchanged and in order, the rest is
  // dropped without an answer.
  struct Row {
    std::string text;
    std::optional<protocol::ViewerMsg> sent;  // none: dropped
  };
  const std::vector<Row> rows = {
      {R"({"MouseMove":{"x":-3,"y":7}})", viewer::MouseMove{-3, 7}},
      {"not json", std::nullopt},
      {R"({"MouseButton":{"button":2,"down":true,"x":1,"y":2}})", viewer::MouseButton{2, true, 1, 2}},
      {R"({"Teleport":{"x":1}})", std::nullopt},
      {R"({"Wheel":{"dx":0,"dy":-120,"x":5,"y":6}})", viewer::Wheel{0, -120, 5, 6}},
      {R"({"Key":{"code":"KeyA","down":true}})", viewer::Key{"KeyA", true}},
      {R"({"Quality":{"value":300}})", std::nullopt},
      {R"({"SwitchMonitor":{"id":1}})", viewer::SwitchMonitor{1}},
      {R"("Keyframe")", viewer::Keyframe{}},
      {R"({"Quality":{"value":40}})", viewer::Quality{40}},
      {R"({"Auth":{"password":"digitada"}})", viewer::Auth{"digitada"}},
      // Holds the marker: the saved password goes, never the text as typed.
      {R"({"Auth":{"password":"__auth_saved__"}})", viewer::Auth{"segredo"}},
  };
  std::vector<protocol::ViewerMsg> expected;
  for (const auto& row : rows) {
    page_->send(row.text);
    if (row.sent) expected.push_back(*row.sent);
  }
  for (const auto& want : expected) {
    auto got = host_->receive();
    ASSERT_TRUE(got.ok()) << got.error().describe();
    EXPECT_EQ(*got, want);
  }

  // The page ends it: End goes to the host first.
  page_->send(R"("End")");
  auto end = host_->receive();
  ASSERT_TRUE(end.ok()) << end.error().describe();
  EXPECT_EQ(*end, protocol::ViewerMsg(viewer::End{}));
  expect_ended(std::nullopt);
}

TEST_F(ViewerSessionTest, SavedPasswordMarkerWithoutSavedPasswordDoesNothing) {
  connect_both();
  page_->send("__auth_saved__");
  page_->send(R"("Keyframe")");
  auto got = host_->receive();
  ASSERT_TRUE(got.ok()) << got.error().describe();
  EXPECT_EQ(*got, protocol::ViewerMsg(viewer::Keyframe{}));
}

TEST_F(ViewerSessionTest, ClipboardMovesOnlyAfterReadyGrantsIt) {
  world_->clipboard->set_text("senha copiada");
  connect_both();

  // Before Ready: the local clipboard is not read, the host's text is not applied.
  ASSERT_TRUE(host_->send(host::Clipboard{"cedo demais"}));
  ASSERT_TRUE(host_->send(host::Cursor{1, 1, true}));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(host::Cursor{1, 1, true}));
  std::this_thread::sleep_for(60ms);  // several poll intervals
  page_->send(R"("Keyframe")");
  auto first = host_->receive();
  ASSERT_TRUE(first.ok()) << first.error().describe();
  EXPECT_EQ(*first, protocol::ViewerMsg(viewer::Keyframe{}));
  EXPECT_EQ(world_->clipboard->reads(), 0u);
  EXPECT_TRUE(world_->clipboard->writes().empty());

  // Ready with the permission: the local text goes out once, the page is told.
  ASSERT_TRUE(host_->send(ready_with(true)));
  auto offered = host_->receive();
  ASSERT_TRUE(offered.ok()) << offered.error().describe();
  EXPECT_EQ(*offered, protocol::ViewerMsg(viewer::Clipboard{"senha copiada"}));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(ready_with(true)));
  EXPECT_EQ(page_->read().data, R"({"dir":"out","t":"clipboard"})");

  // The host's text is applied and not offered back.
  ASSERT_TRUE(host_->send(host::Clipboard{"do host"}));
  EXPECT_EQ(page_->read().data, R"({"dir":"in","t":"clipboard"})");
  EXPECT_EQ(world_->clipboard->writes(), std::vector<std::string>{"do host"});
  std::this_thread::sleep_for(60ms);
  page_->send(R"("Keyframe")");
  auto next = host_->receive();
  ASSERT_TRUE(next.ok()) << next.error().describe();
  EXPECT_EQ(*next, protocol::ViewerMsg(viewer::Keyframe{}));

  // A text over the limit is not applied; the page is told all the same.
  ASSERT_TRUE(host_->send(host::Clipboard{std::string(capture::kMaxClipboardBytes + 1, 'x')}));
  EXPECT_EQ(page_->read().data, R"({"dir":"in","t":"clipboard"})");
  EXPECT_EQ(world_->clipboard->writes(), std::vector<std::string>{"do host"});

  // A new local text goes out.
  world_->clipboard->set_text("outra");
  auto later = host_->receive();
  ASSERT_TRUE(later.ok()) << later.error().describe();
  EXPECT_EQ(*later, protocol::ViewerMsg(viewer::Clipboard{"outra"}));
}

TEST_F(ViewerSessionTest, ClipboardStaysPutWithoutThePermission) {
  world_->clipboard->set_text("senha copiada");
  connect_both();
  ASSERT_TRUE(host_->send(ready_with(false)));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(ready_with(false)));
  ASSERT_TRUE(host_->send(host::Clipboard{"do host"}));
  ASSERT_TRUE(host_->send(host::Cursor{2, 2, false}));
  // No clipboard notice before the cursor.
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(host::Cursor{2, 2, false}));
  std::this_thread::sleep_for(60ms);
  page_->send(R"("Keyframe")");
  auto got = host_->receive();
  ASSERT_TRUE(got.ok()) << got.error().describe();
  EXPECT_EQ(*got, protocol::ViewerMsg(viewer::Keyframe{}));
  EXPECT_EQ(world_->clipboard->reads(), 0u);
  EXPECT_TRUE(world_->clipboard->writes().empty());
}

TEST_F(ViewerSessionTest, HostEndsWithAReason) {
  connect_both();
  ASSERT_TRUE(host_->send(host::End{"senha incorreta 3 vezes"}));
  expect_ended("senha incorreta 3 vezes");
}

TEST_F(ViewerSessionTest, HostConnectionDropped) {
  connect_both();
  host_->drop();
  auto text = ended_text();
  ASSERT_TRUE(text);
  EXPECT_NE(*text, std::string(kSessionEndedText)) << "a failed relay is an error";
  EXPECT_EQ(text->rfind("Sessão encerrada: ", 0), 0u) << *text;
  EXPECT_TRUE(page_->closed_by_bridge());
  ASSERT_TRUE(world_->events->wait_state("ended"));
  EXPECT_FALSE(world_->events->states().back()["message"].is_null());
  EXPECT_TRUE(active_empty());
  EXPECT_TRUE(task_gone());
}

TEST_F(ViewerSessionTest, PageConnectionClosed) {
  connect_both();
  page_->close();
  auto end = host_->receive();
  ASSERT_TRUE(end.ok()) << end.error().describe();
  EXPECT_EQ(*end, protocol::ViewerMsg(viewer::End{}));
  ASSERT_TRUE(world_->events->wait_state("ended"));
  EXPECT_TRUE(world_->events->states().back()["message"].is_null());
  EXPECT_TRUE(world_->signal.wait_sent("session_end"));
  EXPECT_TRUE(active_empty());
  EXPECT_TRUE(task_gone());
}

TEST_F(ViewerSessionTest, FinishSessionEndsWithoutTellingTheRelay) {
  connect_both();
  ASSERT_TRUE(runtime_.run(world_->manager->finish_session(session_id_)));
  // The host learns from the closed connection, not from an End.
  auto got = host_->receive();
  EXPECT_FALSE(got.ok()) << "the host got a message after finish_session";
  // finish_session's own "ended", then the task's.
  ASSERT_TRUE(world_->events->wait_state("ended", 2));
  expect_ended(std::nullopt);
}

TEST_F(ViewerSessionTest, FinishSessionWhileTheHostNeverComes) {
  begin();
  Page& page = open_page();
  EXPECT_EQ(page.read().json(), status_json("connecting", kConnectingText));
  ASSERT_TRUE(world_->events->wait_state("connecting"));
  ASSERT_TRUE(runtime_.run(world_->manager->finish_session(session_id_)));
  expect_ended(std::nullopt);
}

TEST_F(ViewerSessionTest, RelayOrHandshakeFailure) {
  // A port that was just free.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::string closed = "127.0.0.1:" + std::to_string(probe.local_endpoint().port());
  probe.close();

  begin(std::nullopt, closed, /*page_first=*/true);
  auto text = ended_text();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->rfind("Sessão encerrada: ", 0), 0u) << *text;
  EXPECT_NE(*text, std::string(kSessionEndedText));
  ASSERT_TRUE(world_->events->wait_state("ended"));
  EXPECT_TRUE(task_gone());
}

TEST_F(ViewerSessionTest, HostSigningWithAnotherKey) {
  begin(std::nullopt, std::nullopt, /*page_first=*/true);
  EXPECT_EQ(page_->read().json(), status_json("connecting", kConnectingText));
  // Its own side of the handshake succeeds: the viewer's hello is genuine.
  ScriptedHost impostor(runtime_, fresh_identity());
  impostor.connect(relay_->address(), session_id_, world_->identity.public_key());
  EXPECT_EQ(ended_text(), "Sessão encerrada: assinatura do par inválida");
  EXPECT_TRUE(task_gone());
}

// The application quits mid-session: the runtime is stopped and destroyed while a session runs
// with its page connected and a request still waits with its page connected too. Every task
// goes with the runtime, nothing is used after it was freed (the sanitizer builds watch), and
// nothing is left holding the engine.
TEST_F(ViewerSessionTest, TheRuntimeCanGoWhileSessionsRunWithTheirPages) {
  world_->clipboard->set_text("local");
  connect_both();
  ASSERT_TRUE(host_->send(ready_with(true)));
  EXPECT_EQ(page_->read().data, protocol::host_msg_page_text(ready_with(true)));
  auto offered = host_->receive();  // the clipboard poll runs
  ASSERT_TRUE(offered.ok()) << offered.error().describe();

  const std::string waiting_id = bridge::random_hex_token(16);
  {
    auto [out_sender, out_receiver] = bridge::make_channel<bridge::PageMessage>(runtime_.executor());
    auto [in_sender, in_receiver] = bridge::make_channel<std::string>(runtime_.executor());
    bridge::bridge_register(*world_->bridge, waiting_id, bridge::BridgeSlot{std::move(out_receiver), std::move(in_sender)});
    out_sender.send(bridge::status_message("waiting", kWaitingText));
    OutgoingRequest request{host_identity_.device_id(), std::nullopt, std::nullopt, host_identity_.public_key(),
                            PageEnds{std::move(out_sender), std::move(in_receiver)}};
    ASSERT_TRUE(runtime_.run([](std::shared_ptr<SessionManager> m, std::string id,
                                OutgoingRequest r) -> asio::awaitable<void> {
      auto outgoing = co_await m->pending_outgoing().lock();
      outgoing->insert_or_assign(id, std::move(r));
    }(world_->manager, waiting_id, std::move(request))));
  }
  Page waiting_page(world_->bridge->port(), std::chrono::duration_cast<std::chrono::seconds>(kWait));
  waiting_page.send("auth " + world_->bridge->token() + " " + waiting_id);
  EXPECT_EQ(waiting_page.read().json(), status_json("waiting", kWaitingText));

  std::weak_ptr<SessionManager> manager = world_->manager;
  std::weak_ptr<bridge::BridgeState> bridge_state = world_->bridge;
  runtime_.stop();
  host_.reset();
  page_.reset();
  world_.reset();
  EXPECT_FALSE(manager.expired()) << "the session had ended before the runtime went";
  runtime_.tear_down();
  EXPECT_TRUE(manager.expired());
  EXPECT_TRUE(bridge_state.expired());
}

Bytes raw_header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

class ViewerRelayFaultTest : public ViewerSessionTest,
                             public ::testing::WithParamInterface<std::tuple<const char*, std::string>> {};

// The host's second sealed frame (the one after Ready) is spoilt on the way.
TEST_P(ViewerRelayFaultTest, EndsWithTheReadError) {
  const std::string kind = std::get<0>(GetParam());
  session::testing::RelayOptions options;
  options.filter = [kind](const FrameContext& ctx, Bytes payload) {
    if (ctx.from_role != "host" || ctx.index != 2) return FrameAction::forward(payload);
    if (kind == std::string("oversized")) return FrameAction::raw(raw_header(kMaxFramePayload + 1));
    if (kind == std::string("tampered")) {
      payload.at(12) ^= 1;
      return FrameAction::forward(payload);
    }
    return FrameAction::forward_twice(payload);
  };
  use_relay(std::move(options));
  connect_both();
  ASSERT_TRUE(host_->send(ready_with(true)));
  ASSERT_TRUE(host_->send(host::Cursor{1, 2, true}));
  expect_ended(std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Faults, ViewerRelayFaultTest,
                         ::testing::Values(std::make_tuple("oversized", std::string("frame grande demais (33554433 bytes)")),
                                           std::make_tuple("tampered", std::string("falha ao decifrar")),
                                           std::make_tuple("replayed", std::string("mensagem fora de ordem"))));

// The page end played by the test itself, straight on the session's page-out channel: what
// it takes off the channel and keeps counts, by its credit, as still waiting for the page, as
// a message the bridge cannot write to a page that stopped reading does.
class ViewerPageQueueTest : public ViewerSessionTest, public ::testing::WithParamInterface<std::optional<std::size_t>> {
 protected:
  ~ViewerPageQueueTest() override {
    kept_.clear();
    page_out_ = bridge::PageOutReceiver{};
  }

  // The session with its page channels in the test's hands, the host connected, and the
  // page's two statuses taken.
  void begin_kept(std::optional<std::size_t> page_queue) {
    use_relay();
    session_id_ = bridge::random_hex_token(16);
    auto [out_sender, out_receiver] = bridge::make_channel<bridge::PageMessage>(runtime_.executor());
    auto [in_sender, in_receiver] = bridge::make_channel<std::string>(runtime_.executor());
    page_out_ = std::move(out_receiver);
    page_in_ = std::move(in_sender);  // held: a page-in that ends would end the session
    OutgoingRequest request{host_identity_.device_id(), "Ana", std::nullopt, host_identity_.public_key(),
                            PageEnds{std::move(out_sender), std::move(in_receiver)}};
    ViewerSessionOptions options = short_options();
    if (page_queue) options.page_queue = *page_queue;
    spawn_viewer_session(world_->manager, ViewerSessionStart{session_id_, std::move(request), protocol::Permissions{},
                                                             relay_->address(), options});
    ASSERT_TRUE(host_->connect(relay_->address(), session_id_, world_->identity.public_key()))
        << host_->handshake_error();
    for (const auto& [state, text] : {std::pair{"connecting", kConnectingText}, std::pair{"connected", kConnectedText}}) {
      auto status = take();
      ASSERT_TRUE(status);
      EXPECT_EQ(nlohmann::json::parse(status->data), status_json(state, text));
    }
  }

  // A read of page-out that waits as long as it takes.
  struct PendingTake {
    std::shared_ptr<std::optional<bridge::PageMessage>> got;
    std::future<void> done;
    bool completes_within(std::chrono::milliseconds bound) {
      return done.wait_for(bound) == std::future_status::ready;
    }
  };
  PendingTake start_take() {
    PendingTake pending{std::make_shared<std::optional<bridge::PageMessage>>(), {}};
    // The message is stored in place, never carried by a completion's value.
    pending.done = asio::co_spawn(
        runtime_.io(),
        [](bridge::PageOutReceiver* receiver, std::shared_ptr<std::optional<bridge::PageMessage>> out)
            -> asio::awaitable<void> { *out = co_await receiver->receive(); }(&page_out_, pending.got),
        asio::use_future);
    return pending;
  }
  // The next page-out message, kept or not by the caller; nothing when the channel ended or
  // none came within kWait.
  std::optional<bridge::PageMessage> take() {
    PendingTake pending = start_take();
    if (!pending.completes_within(kWait)) return std::nullopt;
    return std::move(*pending.got);
  }

  // Takes the next `count` messages, which must be the cursors first..first+count-1, and keeps
  // them or is done with them at once.
  void take_cursors(int first, int count, bool keep) {
    for (int x = first; x < first + count; ++x) {
      auto got = take();
      ASSERT_TRUE(got) << "cursor " << x << " did not come";
      ASSERT_EQ(got->data, cursor_text(x));
      if (keep) kept_.push_back(std::move(*got));
    }
  }
  void keep_cursors(int first, int count) { take_cursors(first, count, true); }
  void read_cursors(int first, int count) { take_cursors(first, count, false); }

  // The host sends cursors first..first+count-1; small enough that none of its sends waits.
  void send_cursors(int first, int count) {
    for (int x = first; x < first + count; ++x) ASSERT_TRUE(host_->send(host::Cursor{x, 0, true}));
  }

  // Every sender of page-out is gone: the next receive yields the end, not a message.
  bool page_out_ended() {
    auto ended = runtime_.run([](bridge::PageOutReceiver* receiver) -> asio::awaitable<bool> {
      auto next = co_await receiver->receive();
      co_return !next;
    }(&page_out_));
    return ended.value_or(false);
  }

  static std::string cursor_text(int x) { return protocol::host_msg_page_text(host::Cursor{x, 0, true}); }

  bridge::PageOutReceiver page_out_;
  bridge::PageInSender page_in_;
  std::vector<bridge::PageMessage> kept_;
};

TEST_P(ViewerPageQueueTest, AFullPageQueueStopsTheInboundStreamUntilThePageReadsAgain) {
  const std::size_t bound = GetParam().value_or(256);
  const int n = static_cast<int>(bound);
  ASSERT_NO_FATAL_FAILURE(begin_kept(GetParam()));
  constexpr int kExtra = 20;
  ASSERT_NO_FATAL_FAILURE(send_cursors(0, n + kExtra));

  // The page keeps everything it got: after `bound` messages nothing more is read from the
  // relay. The statuses before them were never counted.
  ASSERT_NO_FATAL_FAILURE(keep_cursors(0, n));
  PendingTake next = start_take();
  EXPECT_FALSE(next.completes_within(200ms)) << "a message past the bound reached the page";

  // Each message the page is done with lets one more through; once it reads again, the rest
  // flows in order.
  kept_.pop_back();
  ASSERT_TRUE(next.completes_within(kWait));
  ASSERT_TRUE(*next.got);
  EXPECT_EQ((*next.got)->data, cursor_text(n));
  kept_.push_back(std::move(**next.got));
  next = start_take();
  EXPECT_FALSE(next.completes_within(100ms)) << "a message past the bound reached the page";
  kept_.clear();
  ASSERT_TRUE(next.completes_within(kWait));
  ASSERT_TRUE(*next.got);
  EXPECT_EQ((*next.got)->data, cursor_text(n + 1));
  next.got->reset();  // done with it too
  ASSERT_NO_FATAL_FAILURE(read_cursors(n + 2, kExtra - 2));

  // Full again, and the session is ended while the loop waits for a place: it ends at once,
  // with its status (which never waits) past the full queue, and no cursor behind it.
  ASSERT_NO_FATAL_FAILURE(send_cursors(n + kExtra, n + 5));
  ASSERT_NO_FATAL_FAILURE(keep_cursors(n + kExtra, n));
  ASSERT_TRUE(runtime_.run(world_->manager->finish_session(session_id_)));
  ASSERT_TRUE(world_->events->wait_state("ended", 2));
  auto ended = take();
  ASSERT_TRUE(ended);
  EXPECT_EQ(nlohmann::json::parse(ended->data), status_json("ended", kSessionEndedText));
  EXPECT_TRUE(task_gone());
  EXPECT_TRUE(page_out_ended()) << "a message came after the end, or the channel stayed open";
  EXPECT_TRUE(active_empty());
}

INSTANTIATE_TEST_SUITE_P(Bounds, ViewerPageQueueTest, ::testing::Values(std::nullopt, std::optional<std::size_t>(5)),
                         [](const auto& info) {
                           return info.param ? "bound_" + std::to_string(*info.param) : std::string("default_bound");
                         });

}  // namespace
}  // namespace zr::session::test
