// The bridge over loopback: a small synchronous Beast client plays the viewer page, the test
// itself plays the session through the slot's channels.
#include "zr/bridge/bridge.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "zr/base/log.hpp"
#include "zr/base/testing/open_sockets.hpp"
#include "zr/bridge/page_messages.hpp"

namespace zr::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // upper bound for anything the test waits on

// The viewer page: a blocking WebSocket client whose reads give up after kWait.
class Page {
 public:
  struct Got {
    beast::error_code ec;
    bool text = false;
    std::string data;
  };

  explicit Page(std::uint16_t port, bool handshake = true) : ws_(io_) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    timeval tv{static_cast<time_t>(std::chrono::seconds(kWait).count()), 0};
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (handshake) ws_.handshake("127.0.0.1", "/viewer");
  }

  void send_text(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  void send_binary(const std::string& bytes) {
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
  }
  Got read() {
    Got got;
    beast::flat_buffer buffer;
    ws_.read(buffer, got.ec);
    got.text = ws_.got_text();
    got.data = beast::buffers_to_string(buffer.data());
    return got;
  }
  // The bridge dropped the connection without a close frame and without a message.
  bool dropped_silently() {
    const Got got = read();
    return got.ec && got.ec != websocket::error::closed && got.data.empty();
  }
  websocket::close_reason close_reason() const { return ws_.reason(); }
  // Sends a close frame and waits for the answer; an error means the bridge dropped the socket.
  beast::error_code close() {
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
    return ec;
  }
  tcp::socket& socket() { return ws_.next_layer(); }

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : work_(asio::make_work_guard(io_)), log_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    log_->set_pattern("%v");
    log::get(log::kBridge)->sinks().push_back(log_);
  }

  ~BridgeTest() override {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
    state_.reset();
    auto& sinks = log::get(log::kBridge)->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), log_), sinks.end());
  }

  // Every refusal logged as it happens, so each case of a table sees its own line.
  static BridgeOptions options_for_test() {
    BridgeOptions options;
    options.warning_window = 0ms;
    return options;
  }

  void start(BridgeOptions options = options_for_test()) {
    auto started = start_bridge(io_.get_executor(), options);
    ASSERT_TRUE(started.ok()) << started.error().describe();
    state_ = *started;
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }

  struct Session {
    PageOutSender page_out;
    PageInReceiver page_in;
  };

  // What the viewer start does: make the page channels and register the bridge's half.
  Session register_session(const std::string& id) {
    auto [out_sender, out_receiver] = make_channel<PageMessage>(io_.get_executor());
    auto [in_sender, in_receiver] = make_channel<std::string>(io_.get_executor());
    bridge_register(*state_, id, BridgeSlot{std::move(out_receiver), std::move(in_sender)});
    return Session{std::move(out_sender), std::move(in_receiver)};
  }

  // The next page text the session gets; nothing when page-in ended.
  std::optional<std::string> next_from_page(PageInReceiver& page_in) {
    auto future = asio::co_spawn(io_, page_in.receive(), asio::use_future);
    if (future.wait_for(kWait) != std::future_status::ready) {
      ADD_FAILURE() << "no page text within the time limit";
      return std::nullopt;
    }
    return future.get();
  }

  std::string auth_line(const std::string& session_id) { return "auth " + state_->token() + " " + session_id; }

  std::size_t lines_logged(const std::string& line) {
    std::size_t count = 0;
    for (auto text : log_->last_formatted()) {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      count += text == line;
    }
    return count;
  }

  // Waits until the bridge has logged `line`.
  bool logged(const std::string& line) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
      for (auto text : log_->last_formatted()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text == line) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Until a page authenticates, a slot stays in the map.
  bool slot_taken(const std::string& id) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (state_->has_slot(id) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    return !state_->has_slot(id);
  }

  // The bridge's own sockets on its port (the listener, the accepted connections): all of this
  // process's but the page's, which is the test's.
  std::vector<int> bridge_sockets(Page& page) {
    std::vector<int> found;
    for (int fd : sockets_on_port(state_->port())) {
      if (fd != page.socket().native_handle()) found.push_back(fd);
    }
    return found;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_;
  std::shared_ptr<BridgeState> state_;
};

TEST_F(BridgeTest, StartsOnLoopbackWithAToken) {
  start();
  EXPECT_NE(state_->port(), 0);
  EXPECT_TRUE(is_lower_hex(state_->token(), 32));
  EXPECT_TRUE(logged("bridge local pronta port=" + std::to_string(state_->port())));
}

TEST_F(BridgeTest, ATakenPortIsTheBindError) {
  tcp::acceptor taken(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  BridgeOptions options;
  options.port = taken.local_endpoint().port();
  auto started = start_bridge(io_.get_executor(), options);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, "bridge local");
  EXPECT_FALSE(started.error().cause.empty());
}

TEST_F(BridgeTest, RefusesBadAuthentication) {
  start();
  Session registered = register_session("s1");
  Session ended = register_session("late");
  bridge_unregister(*state_, "late");

  struct Case {
    const char* what;
    std::function<void(Page&)> send;
    std::string warning;
  };
  const std::string token = state_->token();
  const std::vector<Case> cases = {
      {"wrong token", [&](Page& p) { p.send_text("auth " + std::string(32, '0') + " s1"); }, "bridge: token inválido"},
      {"two spaces before the token", [&](Page& p) { p.send_text("auth  " + token + " s1"); },
       "bridge: token inválido"},
      {"wrong first word", [&](Page& p) { p.send_text("hello " + token + " s1"); }, "bridge: token inválido"},
      {"no session id", [&](Page& p) { p.send_text("auth " + token); }, "bridge: sem session_id"},
      {"binary first message", [&](Page& p) { p.send_binary("auth " + token + " s1"); },
       "bridge: sem autenticação"},
      {"first message at the size limit", [&](Page& p) { p.send_text("auth " + token + " " + std::string(4096 - 38, 'x')); },
       "bridge: sessão " + std::string(4096 - 38, 'x') + " desconhecida"},
      {"first message over the size limit", [&](Page& p) { p.send_text("auth " + token + " s1 " + std::string(5000, 'x')); },
       "bridge: sem autenticação"},
      {"unknown session", [&](Page& p) { p.send_text("auth " + token + " nope"); },
       "bridge: sessão nope desconhecida"},
      {"page after its session ended", [&](Page& p) { p.send_text("auth " + token + " late"); },
       "bridge: sessão late desconhecida"},
      {"control characters in the ID stay out of the log",
       [&](Page& p) { p.send_text("auth " + token + " a\nb"); }, "bridge: sessão a\\x0ab desconhecida"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(state_->port());
    c.send(page);
    EXPECT_TRUE(page.dropped_silently());
    EXPECT_TRUE(logged(c.warning));
  }
  {
    // A close frame as the first message: refused like any missing line (the library itself
    // answers the close frame).
    Page page(state_->port());
    page.close();
    EXPECT_TRUE(logged("bridge: sem autenticação"));
  }
  // None of the refused pages took the registered slot.
  EXPECT_TRUE(state_->has_slot("s1"));
  EXPECT_TRUE(registered.page_out.send(PageMessage::text("still here")));
}

TEST_F(BridgeTest, RelaysBothWays) {
  start();
  Session session = register_session("s1");
  Page page(state_->port());
  page.send_text(auth_line("s1") + " ignored-fourth-word");
  ASSERT_TRUE(slot_taken("s1"));

  // session → page, in order, with each message's kind
  protocol::host::Frame region{0, 128, 0, 64, 64, true, Bytes{0xFF, 0xD8, 0x00, 0xFF, 0xD9}};
  const std::vector<PageMessage> out = {status_message("connected", "Conectado."), frame_message(region),
                                        PageMessage::text(R"("AuthRequired")")};
  for (const auto& m : out) ASSERT_TRUE(session.page_out.send(m));
  for (const auto& m : out) {
    const auto got = page.read();
    ASSERT_FALSE(got.ec) << got.ec.message();
    EXPECT_EQ(got.text, m.is_text());
    EXPECT_EQ(got.data, m.data);
  }

  // page → session: texts unchanged and in order; binary messages are ignored
  page.send_text(R"({"MouseMove":{"x":1,"y":2}})");
  page.send_binary("ignored");
  page.send_text("\"Keyframe\"");
  page.send_text("");
  EXPECT_EQ(next_from_page(session.page_in), R"({"MouseMove":{"x":1,"y":2}})");
  EXPECT_EQ(next_from_page(session.page_in), "\"Keyframe\"");
  EXPECT_EQ(next_from_page(session.page_in), "");

  // A second page with the same line finds no slot.
  Page second(state_->port());
  second.send_text(auth_line("s1"));
  EXPECT_TRUE(second.dropped_silently());
  EXPECT_TRUE(logged("bridge: sessão s1 desconhecida"));

  // The page closing ends the session's page-in.
  EXPECT_FALSE(page.close());
  EXPECT_EQ(next_from_page(session.page_in), std::nullopt);
}

TEST_F(BridgeTest, SessionEndSendsQueuedMessagesThenCloseFrame) {
  start();
  Session session = register_session("s1");
  Page page(state_->port());
  page.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));

  for (int i = 0; i < 50; ++i) ASSERT_TRUE(session.page_out.send(PageMessage::text("m" + std::to_string(i))));
  ASSERT_TRUE(session.page_out.send(status_message("ended", "Sessão encerrada.")));
  session.page_out.reset();  // the viewer session ends

  for (int i = 0; i < 50; ++i) {
    const auto got = page.read();
    ASSERT_FALSE(got.ec) << got.ec.message();
    EXPECT_EQ(got.data, "m" + std::to_string(i));
  }
  const auto ended = page.read();
  ASSERT_FALSE(ended.ec);
  EXPECT_EQ(ended.data, R"({"message":"Sessão encerrada.","state":"ended","t":"status"})");
  const auto closed = page.read();
  EXPECT_EQ(closed.ec, websocket::error::closed);
  EXPECT_EQ(page.close_reason().code, websocket::close_code::normal);
  // and the bridge let go of the page-in sender
  EXPECT_EQ(next_from_page(session.page_in), std::nullopt);
}

// A sender that bounds what waits for its page counts on the bridge destroying each message
// once written, and every queued one when the slot or the connection goes.
TEST_F(BridgeTest, MessageCreditsReturnWhenWrittenOrDropped) {
  start();
  auto credited = [](std::string body, std::vector<std::weak_ptr<void>>& watches) {
    PageMessage m = PageMessage::text(std::move(body));
    m.credit = std::make_shared<int>(0);
    watches.push_back(m.credit);
    return m;
  };
  auto all_returned = [](const std::vector<std::weak_ptr<void>>& watches) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    auto returned = [&] {
      return std::all_of(watches.begin(), watches.end(), [](const auto& w) { return w.expired(); });
    };
    while (!returned() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    return returned();
  };

  // Written: returned once the page has it.
  {
    Session session = register_session("written");
    Page page(state_->port());
    page.send_text(auth_line("written"));
    ASSERT_TRUE(slot_taken("written"));
    std::vector<std::weak_ptr<void>> watches;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(session.page_out.send(credited("m" + std::to_string(i), watches)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(page.read().data, "m" + std::to_string(i));
    EXPECT_TRUE(all_returned(watches));
  }
  // Never taken by a page: returned when the slot is dropped, the session still holding its
  // sender.
  {
    Session session = register_session("dropped");
    std::vector<std::weak_ptr<void>> watches;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(session.page_out.send(credited("m", watches)));
    bridge_unregister(*state_, "dropped");
    EXPECT_TRUE(all_returned(watches));
  }
  // The page leaves without reading: whatever was queued or being written is returned.
  {
    Session session = register_session("left");
    std::vector<std::weak_ptr<void>> watches;
    {
      Page page(state_->port());
      page.send_text(auth_line("left"));
      ASSERT_TRUE(slot_taken("left"));
      for (int i = 0; i < 200; ++i) ASSERT_TRUE(session.page_out.send(credited(std::string(4096, 'x'), watches)));
      page.close();
    }
    EXPECT_EQ(next_from_page(session.page_in), std::nullopt);
    EXPECT_TRUE(all_returned(watches));
  }
}

TEST_F(BridgeTest, SlowOrSilentPagesAreDroppedAfterTheAuthTimeout) {
  BridgeOptions options = options_for_test();
  options.auth_timeout = 200ms;
  start(options);
  Session session = register_session("s1");

  {
    Page silent(state_->port());  // WebSocket opened, no authentication line
    EXPECT_TRUE(silent.dropped_silently());
    EXPECT_TRUE(logged("bridge: sem autenticação"));
  }
  {
    Page raw(state_->port(), /*handshake=*/false);  // not even the opening handshake
    char byte = 0;
    beast::error_code ec;
    raw.socket().read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
  }
  // The deadline ends with authentication: an authenticated page stays past it.
  Page page(state_->port());
  page.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(session.page_out.send(PageMessage::text("after")));
  const auto got = page.read();
  ASSERT_FALSE(got.ec) << got.ec.message();
  EXPECT_EQ(got.data, "after");
}

// A flood of connections that never authenticate: the bridge holds only the newest few, each
// newcomer pushing out the one that has waited longest, so the flood takes neither the
// program's descriptors nor a page's way in, and its refusals make one log line.
TEST_F(BridgeTest, UnauthenticatedConnectionsAreCappedAndTheOldestMakesRoom) {
  BridgeOptions options;
  options.max_unauthenticated = 4;
  options.auth_timeout = 60s;  // here only the cap closes them
  start(options);
  Session session = register_session("s1");

  std::vector<std::unique_ptr<Page>> flood;
  for (int i = 0; i < 200; ++i) flood.push_back(std::make_unique<Page>(state_->port()));
  EXPECT_LE(wait_for_accepted_at_most(state_->port(), 4), 4u);
  EXPECT_TRUE(flood.front()->dropped_silently());

  // A page still gets in, and once authenticated it no longer counts: newer idle connections
  // push out each other, not the page.
  Page page(state_->port());
  page.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));
  for (int i = 0; i < 8; ++i) flood.push_back(std::make_unique<Page>(state_->port()));
  EXPECT_LE(wait_for_accepted_at_most(state_->port(), 5), 5u);
  ASSERT_TRUE(session.page_out.send(PageMessage::text("still here")));
  const auto got = page.read();
  ASSERT_FALSE(got.ec) << got.ec.message();
  EXPECT_EQ(got.data, "still here");

  EXPECT_TRUE(logged("bridge: sem autenticação"));
  EXPECT_EQ(lines_logged("bridge: sem autenticação"), 1u);  // the repeats wait for the summary
}

TEST_F(BridgeTest, NewerRegistrationDropsTheOlderSlot) {
  start();
  Session older = register_session("s1");
  Session newer = register_session("s1");
  EXPECT_FALSE(older.page_out.send(PageMessage::text("x")));  // its receiver is gone
  EXPECT_EQ(next_from_page(older.page_in), std::nullopt);     // and its page-in sender
  EXPECT_TRUE(newer.page_out.send(PageMessage::text("y")));

  bridge_unregister(*state_, "s1");
  EXPECT_FALSE(newer.page_out.send(PageMessage::text("z")));
  EXPECT_EQ(next_from_page(newer.page_in), std::nullopt);
  bridge_unregister(*state_, "s1");  // nothing left: no effect
}

}  // namespace
}  // namespace zr::bridge

namespace zr::bridge {
namespace {

TEST_F(BridgeTest, ListeningAndAcceptedSocketsAreCloseOnExec) {
  start();
  register_session("s1");
  Page page(state_->port());
  page.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));
  // The listener and the accepted connection.
  const std::vector<int> sockets = bridge_sockets(page);
  ASSERT_EQ(sockets.size(), 2u);
  for (int fd : sockets) EXPECT_TRUE(closes_on_exec(fd)) << fd;
}

// The accepted connection sends each message at once: a picture's small region messages,
// held by Nagle's algorithm until the page acknowledges the one before, would reach the page
// late and in pairs.
TEST_F(BridgeTest, AcceptedConnectionsSendWithoutDelay) {
  start();
  register_session("s1");
  Page page(state_->port());
  page.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));
  std::vector<int> accepted;
  for (int fd : bridge_sockets(page)) {
    int listening = 0;
    socklen_t size = sizeof listening;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size), 0);
    if (!listening) accepted.push_back(fd);
  }
  ASSERT_EQ(accepted.size(), 1u);
  int no_delay = 0;
  socklen_t size = sizeof no_delay;
  ASSERT_EQ(::getsockopt(accepted[0], IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
  EXPECT_NE(no_delay, 0);
}

TEST_F(BridgeTest, StopDropsEveryConnectionAndTheListener) {
  start();
  Session relaying = register_session("s1");
  Page authenticated(state_->port());
  authenticated.send_text(auth_line("s1"));
  ASSERT_TRUE(slot_taken("s1"));
  Page waiting_for_auth(state_->port());  // opened, never authenticates
  Page mid_handshake(state_->port(), false);

  const auto stopped_at = std::chrono::steady_clock::now();
  state_->stop();
  state_->stop();  // again: nothing more happens
  EXPECT_TRUE(authenticated.dropped_silently());
  EXPECT_TRUE(waiting_for_auth.dropped_silently());
  // Well before the five-second authentication limit would have dropped them.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 2s);
  EXPECT_EQ(next_from_page(relaying.page_in), std::nullopt);
  // The relay lets go of page-out once it has seen its reader end.
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (relaying.page_out.send(PageMessage::text("x")) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(relaying.page_out.send(PageMessage::text("x")));

  // Nobody is listening any more.
  tcp::socket probe(io_);
  beast::error_code ec;
  probe.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), state_->port()), ec);
  EXPECT_TRUE(ec);
}

// Once stopped and with its sessions gone, the bridge leaves nothing on the runtime.
TEST(BridgeStop, NothingIsLeftOnTheRuntime) {
  asio::io_context io;
  auto started = start_bridge(io.get_executor());
  ASSERT_TRUE(started.ok());
  auto state = *started;
  auto ran = std::async(std::launch::async, [&] { io.run(); });
  {
    Page page(state->port());
    page.send_text("auth " + state->token() + " none");
    EXPECT_TRUE(page.dropped_silently());
  }
  Page idle(state->port());
  state->stop();
  if (ran.wait_for(2s) != std::future_status::ready) {
    io.stop();
    FAIL() << "the bridge still runs";
  }
}

}  // namespace
}  // namespace zr::bridge
