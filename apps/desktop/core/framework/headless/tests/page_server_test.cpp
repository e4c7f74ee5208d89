// The page server over real loopback sockets: what a page and a stranger can and cannot do.
#include "page_server.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_content.hpp"
#include "test_client.hpp"
#include "zr/base/testing/open_sockets.hpp"

namespace zr::framework::headless {
namespace {

using namespace std::chrono_literals;
using testing::FakeContent;
using testing::SeamClient;

// Records what the pages send; answers "echo" texts at once and keeps the others' replies.
class FakeHost final : public PageHost {
 public:
  // Runs on whichever thread the server calls from, so everything is recorded under the lock. An
  // echo reply is called with the lock still held; it must not come back into this host on the
  // same thread, or it would deadlock.
  void page_message(const std::string& label, std::string text, std::function<void(std::string)> reply) override {
    std::lock_guard lock(mutex_);
    events_.push_back("message " + label + " " + text);
    if (text.find("echo") != std::string::npos) {
      reply(text);
    } else {
      // Stored under the same lock as its event, so a test that has seen the event in wait_events
      // will also find the reply in take_replies.
      kept_.push_back(std::move(reply));
    }
    changed_.notify_all();
  }
  void page_connected(const std::string& label) override {
    std::lock_guard lock(mutex_);
    events_.push_back("connected " + label);
    changed_.notify_all();
  }
  // Waits (bounded) until `count` events arrived; returns them all.
  std::vector<std::string> wait_events(std::size_t count) {
    std::unique_lock lock(mutex_);
    // A timeout is not reported here: the caller gets the shorter list and its own comparison
    // fails. A count of 0 is met at once and gives a snapshot without waiting.
    changed_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    return {events_.begin(), events_.end()};
  }
  std::vector<std::function<void(std::string)>> take_replies() {
    std::lock_guard lock(mutex_);
    // Leaves the list empty, so each kept reply is handed out once.
    return std::exchange(kept_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> events_;
  std::vector<std::function<void(std::string)>> kept_;
};

// Runs a real server on two runtime threads while the test body acts as the client on its own
// thread. The window table and the host are shared with the server, so a test can add windows or
// look at events while it runs. Tests call start() themselves because some need other limits
// first.
class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No server exists yet, so without the work guard run() would find nothing to do and return,
    // and later connections would not be handled.
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    WindowConfig main;
    main.label = "main";
    main.title = "Zavel Remote";
    ASSERT_TRUE(windows_->add(main));
  }
  void TearDown() override {
    // The server stops while the runtime threads still run, and only then are the guard and the
    // io_context ended. The join must come before the members go: destroying a joinable
    // std::thread ends the process.
    if (server_) server_->stop();
    server_.reset();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  void start(ServerLimits limits = {}) {
    // Port 0 lets the system pick a free port, so tests do not collide with each other or with
    // other programs; the chosen one is read back below.
    auto server = PageServer::start(io_.get_executor(), boost::asio::ip::make_address("127.0.0.1"), 0, windows_,
                                    std::make_shared<FakeContent>(), host_, limits);
    ASSERT_TRUE(server) << server.error().describe();
    server_ = std::move(*server);
    port_ = server_->port();
  }
  std::string token_query() const { return "token=" + server_->secrets().token; }
  std::string cookie() const { return server_->secrets().cookie_name + "=" + server_->secrets().cookie_value; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sends both the cookie and the matching Origin, because the server refuses the handshake when
  // either is absent. The result is null when the connection was refused, so callers check it
  // first.
  std::unique_ptr<SeamClient> open_seam(const std::string& label = "main") {
    return SeamClient::connect(port_, "/__zr/ws?label=" + label, {{"Cookie", cookie()}, {"Origin", origin()}});
  }

  // Declared before the guard, the threads and the server, so it is destroyed after all of them.
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  std::vector<std::thread> threads_;
  std::shared_ptr<WindowTable> windows_ = std::make_shared<WindowTable>();
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  std::unique_ptr<PageServer> server_;
  std::uint16_t port_ = 0;
};

// Follows a browser's path: without a secret both addresses give 401, the token in the query opens
// the page, and the cookie set by that answer then opens the script with no token at all.
TEST_F(PageServerTest, TokenOpensThePageWhoseCookieOpensTheRest) {
  start();
  EXPECT_EQ(server_->secrets().base, origin());
  EXPECT_EQ(testing::http_request(port_, "/windows").status, 401u);
  EXPECT_EQ(testing::http_request(port_, "/w/main").status, 401u);

  const auto list = testing::http_request(port_, "/windows?" + token_query());
  ASSERT_EQ(list.status, 200u);
  EXPECT_EQ(nlohmann::json::parse(list.body)[0]["label"], "main");

  const auto page = testing::http_request(port_, "/w/main?" + token_query());
  ASSERT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("/__zr/seam.js?label=main"), std::string::npos);
  const std::string set_cookie = page.headers.at("Set-Cookie");
  // Keeps only name=value, the part before the first semicolon, since that is what a client sends
  // back; the attributes stay behind.
  const std::string pair = set_cookie.substr(0, set_cookie.find(';'));
  EXPECT_EQ(pair, cookie());

  const auto script = testing::http_request(port_, "/assets/app.js", {{"Cookie", pair}});
  EXPECT_EQ(script.status, 200u);
  EXPECT_EQ(script.body, "console.log(1);");
  EXPECT_EQ(script.headers.at("Content-Security-Policy"), "script-src 'self'");
}

TEST_F(PageServerTest, SeamCarriesRequestsRepliesAndEvents) {
  start();
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  seam->send(R"({"id":1,"cmd":"echo"})");
  EXPECT_EQ(seam->read(), R"({"id":1,"cmd":"echo"})");
  // The host heard of the new document before its first message.
  EXPECT_EQ(host_->wait_events(2), (std::vector<std::string>{"connected main", R"(message main {"id":1,"cmd":"echo"})"}));

  // A reply that comes later, from another thread, goes to the same socket after an event.
  seam->send(R"({"id":2,"cmd":"slow"})");
  // The third event is the slow message, after the connection and the echo. Waiting for it makes
  // sure that its reply is already kept when it is taken below.
  host_->wait_events(3);
  // Sent before the reply is called, so the order of the two reads is fixed: first the event, then
  // the answer to request 2.
  server_->send("main", R"({"event":"e","payload":1})");
  EXPECT_EQ(seam->read(), R"({"event":"e","payload":1})");
  auto replies = host_->take_replies();
  ASSERT_EQ(replies.size(), 1u);
  // The reply is called on a thread that is neither the test's nor the runtime's. Joining at once
  // means the call has returned before the read starts.
  std::thread([reply = replies[0]] { reply(R"({"id":2,"ok":true,"value":null})"); }).join();
  EXPECT_EQ(seam->read(), R"({"id":2,"ok":true,"value":null})");

  // An event for a window with no open page is lost, and nothing breaks.
  server_->send("session-1", "x");
}

TEST_F(PageServerTest, ClosingAWindowSendsTheLastTextThenCloses) {
  start();
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  // Waits until the host has heard of the page, so that close_page acts on a connection the server
  // already knows.
  host_->wait_events(1);
  server_->close_page("main", R"({"closed":true})");
  EXPECT_EQ(seam->read(), R"({"closed":true})");
  // The second read finds no further text, which shows that the close came after the last message
  // and did not cut it off.
  EXPECT_EQ(seam->read(), std::nullopt);
  EXPECT_TRUE(seam->closed());
}

TEST_F(PageServerTest, SeamRefusesStrangers) {
  start();
  struct Case {
    testing::Headers headers;
    std::string target;
    unsigned status;
  };
  const std::string wrong_cookie = server_->secrets().cookie_name + "=" + std::string(32, '0');
  // The rows separate the answers: a missing or wrong cookie gives 401, even when the query holds
  // the right token; a good cookie with a foreign or absent Origin gives 403; and a label with no
  // window gives 404.
  const Case cases[] = {
      {{{"Origin", origin()}}, "/__zr/ws?label=main", 401},
      {{{"Cookie", wrong_cookie}, {"Origin", origin()}}, "/__zr/ws?label=main", 401},
      {{{"Origin", origin()}}, "/__zr/ws?label=main&" + token_query(), 401},
      {{{"Cookie", cookie()}, {"Origin", "http://evil.example"}}, "/__zr/ws?label=main", 403},
      {{{"Cookie", cookie()}}, "/__zr/ws?label=main", 403},
      {{{"Cookie", cookie()}, {"Origin", origin()}}, "/__zr/ws?label=session-1", 404},
  };
  for (const Case& c : cases) {
    unsigned status = 0;
    EXPECT_FALSE(SeamClient::connect(port_, c.target, c.headers, &status)) << c.target;
    EXPECT_EQ(status, c.status) << c.target;
  }
  // A count of 0 returns at once with what was recorded, so an empty list means that no refused
  // handshake was announced to the host.
  EXPECT_TRUE(host_->wait_events(0).empty());
}

TEST_F(PageServerTest, NewDocumentReplacesTheWindowsOldSocket) {
  start();
  auto first = open_seam();
  ASSERT_TRUE(first);
  host_->wait_events(1);
  auto second = open_seam();
  ASSERT_TRUE(second);
  // The first socket ends without any text; the message sent afterwards must reach only the second
  // one.
  EXPECT_EQ(first->read(), std::nullopt);
  EXPECT_TRUE(first->closed());
  server_->send("main", "to the new one");
  EXPECT_EQ(second->read(), "to the new one");
  // Both connections are reported, because each one stands for a new document even though the
  // label is the same.
  EXPECT_EQ(host_->wait_events(2), (std::vector<std::string>{"connected main", "connected main"}));
}

TEST_F(PageServerTest, OversizedMessageEndsTheSocketUnread) {
  ServerLimits limits;
  limits.max_message_bytes = 1024;
  start(limits);
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  // Twice the limit of 1024 bytes set above. The host's list must then still hold just the
  // connection, so no part of the message was passed on.
  seam->send(std::string(2048, 'x'));
  EXPECT_EQ(seam->read(), std::nullopt);
  EXPECT_TRUE(seam->closed());
  EXPECT_EQ(host_->wait_events(1), (std::vector<std::string>{"connected main"}));
}

TEST_F(PageServerTest, ConnectionsBeyondTheLimitAreClosed) {
  ServerLimits limits;
  limits.max_connections = 2;
  start(limits);
  // A second window is needed to fill both places: another socket for "main" would replace the
  // first one and not count beside it.
  WindowConfig second;
  second.label = "session-1";
  ASSERT_TRUE(windows_->add(second));
  auto a = open_seam("main");
  auto b = open_seam("session-1");
  ASSERT_TRUE(a && b);
  host_->wait_events(2);
  // Both places are taken, so the request gets no HTTP answer at all, which the client shows as
  // status 0.
  EXPECT_EQ(testing::http_request(port_, "/windows?" + token_query()).status, 0u);
  a.reset();  // its place frees once the server sees it close
  // The server notices the closed socket at its own pace, so this asks again up to 100 times with
  // pauses of 20 ms, about two seconds of waiting. The first 200 ends the test as passed.
  for (int i = 0; i < 100; ++i) {
    if (testing::http_request(port_, "/windows?" + token_query()).status == 200u) return;
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "no place freed after a socket closed";
}

TEST_F(PageServerTest, IdleAndMalformedConnectionsAreDropped) {
  ServerLimits limits;
  limits.first_request_timeout = 200ms;
  limits.request_timeout = 200ms;
  start(limits);
  // Sends nothing and waits up to 5 s. The server must close by itself after 200 ms, and without a
  // status line, since there was no request to answer.
  const auto idle = testing::raw_exchange(port_, "", 5s);
  EXPECT_TRUE(idle.closed);
  EXPECT_TRUE(idle.bytes.empty());
  const auto garbage = testing::raw_exchange(port_, "\x01\x02 not http\r\n\r\n", 5s);
  EXPECT_TRUE(garbage.closed);
  const auto huge_header = testing::raw_exchange(
      port_, "GET /windows HTTP/1.1\r\nHost: x\r\nX: " + std::string(64 * 1024, 'a') + "\r\n\r\n", 5s);
  EXPECT_TRUE(huge_header.closed);
  EXPECT_EQ(huge_header.bytes.find("200 OK"), std::string::npos);
}

// Requests the reader refuses get their status and the connection closes after it.
TEST_F(PageServerTest, UnreadableRequestsAreAnswered400413Or431ThenClosed) {
  start();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  struct Row {
    const char* what;
    std::string bytes;
    unsigned status;
  };
  // The two 413 rows differ in when the size is known. The first only announces 100000 bytes and
  // sends none, so the header alone must be enough. The second announces no total: its single
  // chunk is 0x11800 bytes, which is 71680 or 70 KiB, and must be caught while the body is read.
  const Row rows[] = {
      {"not HTTP", "\x01\x02 not http\r\n\r\n", 400},
      {"unknown version", "GET /windows HTTP/9.9\r\n" + host + "\r\n", 400},
      {"blank in a header name", "GET /windows HTTP/1.1\r\n" + host + "Bad Name: x\r\n\r\n", 400},
      {"length that is no number", "GET /windows HTTP/1.1\r\n" + host + "Content-Length: abc\r\n\r\n", 400},
      {"two lengths", "GET /windows HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"headers of 64 KiB", "GET /windows HTTP/1.1\r\n" + host + "X: " + std::string(64 * 1024, 'a') + "\r\n\r\n", 431},
      {"target of 20 KiB", "GET /" + std::string(20 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 431},
      {"announced body of 100 kB", "POST /windows HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", 413},
      {"chunked body of 70 KiB",
       "POST /windows HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n11800\r\n" + std::string(0x11800, 'b') +
           "\r\n0\r\n\r\n",
       413},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto reply = testing::raw_exchange(port_, row.bytes, 5s);
    EXPECT_TRUE(reply.closed);
    // The prefix ends with a blank, so the whole status number has to match. A failure prints just
    // the first 80 bytes.
    EXPECT_TRUE(reply.bytes.starts_with("HTTP/1.1 " + std::to_string(row.status) + " ")) << reply.bytes.substr(0, 80);
    EXPECT_NE(reply.bytes.find("Connection: close"), std::string::npos);
  }
  // Index 5 is the row with the 64 KiB headers; a row added above it would shift this.
  const auto large = testing::raw_exchange(port_, rows[5].bytes, 5s);
  EXPECT_NE(large.bytes.find("cabeçalhos da requisição grandes demais"), std::string::npos);
  // The server goes on serving.
  EXPECT_EQ(testing::http_request(port_, "/windows?" + token_query()).status, 200u);
}

// Connections that have not sent a whole request with the token or cookie: few at once, a
// newer one pushing out the oldest, each with a short time; so idle connections of another
// process, however many and however renewed, never keep our own pages out.
TEST_F(PageServerTest, IdleStrangersFillOnlyTheirPartAndOurPagesStillGetIn) {
  ServerLimits limits;
  limits.max_connections = 16;
  limits.max_waiting_connections = 4;
  limits.first_request_timeout = 60s;  // here only the pushing out closes them
  start(limits);
  boost::asio::io_context client_io;
  std::vector<boost::asio::ip::tcp::socket> idle;
  // The sockets stay in the vector, so the client never closes them during the test, and any that
  // disappear were closed by the server.
  const auto open_idle = [&](int count) {
    for (int i = 0; i < count; ++i) {
      idle.emplace_back(client_io);
      idle.back().connect({boost::asio::ip::make_address("127.0.0.1"), port_});
    }
  };

  open_idle(100);
  // Waits for the count to drop, because accepting and pushing out go on after the connects
  // return. Of 100 connections at most the 4 allowed waiting ones may remain.
  EXPECT_LE(wait_for_accepted_at_most(port_, 4), 4u);
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  host_->wait_events(1);
  EXPECT_EQ(testing::http_request(port_, "/windows?" + token_query()).status, 200u);

  // The page's socket is no longer among the waiting: more strangers push out each other.
  open_idle(20);
  // Five is the 4 waiting places plus the page's own socket, which must have survived the 20
  // newcomers.
  EXPECT_LE(wait_for_accepted_at_most(port_, 5), 5u);
  server_->send("main", "still here");
  EXPECT_EQ(seam->read(), "still here");

  // A stranger's whole request is answered, and its connection closes there.
  const auto refused = testing::raw_exchange(
      port_, "GET /windows HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n", 5s);
  // The request does not ask for a close, and HTTP/1.1 keeps connections open by default, so it is
  // the server that ends this one after its 401.
  EXPECT_TRUE(refused.closed);
  EXPECT_TRUE(refused.bytes.starts_with("HTTP/1.1 401 ")) << refused.bytes;
}

// A new connection has a short time for its first request; once one of ours, the longer one.
TEST_F(PageServerTest, OnlyTheFirstRequestHasTheShortTime) {
  ServerLimits limits;
  limits.first_request_timeout = 200ms;
  start(limits);
  const auto started = std::chrono::steady_clock::now();
  const auto idle = testing::raw_exchange(port_, "", 5s);
  EXPECT_TRUE(idle.closed);
  // The bound lies below the client's own 5 s wait, so the connection must have been ended by the
  // server and not by the client giving up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  boost::asio::io_context client_io;
  boost::asio::ip::tcp::socket page(client_io);
  page.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
  const std::string request = "GET /windows?" + token_query() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port_) + "\r\n\r\n";
  // Kept outside the loop because a read may take in bytes beyond one response, and those belong
  // to the next read on the same connection.
  boost::beast::flat_buffer buffer;
  // The second round sends its request 500 ms after the first answer. If the 200 ms limit still
  // applied, the server would have closed by then and this read would fail.
  for (int round = 0; round < 2; ++round) {
    boost::asio::write(page, boost::asio::buffer(request));
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::beast::error_code ec;
    boost::beast::http::read(page, buffer, response, ec);
    ASSERT_FALSE(ec) << "round " << round << ": " << ec.message();
    EXPECT_EQ(response.result_int(), 200u);
    std::this_thread::sleep_for(500ms);  // longer than the first request's time
  }
}

TEST_F(PageServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  start();
  const std::string request = "GET /windows?" + token_query() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\n\r\n";
  // The path matches no file, so the valid token leads to 404 and not 401. Asking for the close
  // lets the exchange end without waiting out its 5 s.
  const std::string last = "GET /nope?" + token_query() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nConnection: close\r\n\r\n";
  // All three requests go out in one piece, so the server must keep the bytes it has read past the
  // end of one request and take the next from them.
  const auto reply = testing::raw_exchange(port_, request + request + last, 5s);
  EXPECT_TRUE(reply.closed);
  std::size_t oks = 0;
  for (auto at = reply.bytes.find("HTTP/1.1 200"); at != std::string::npos; at = reply.bytes.find("HTTP/1.1 200", at + 1)) ++oks;
  EXPECT_EQ(oks, 2u);
  EXPECT_NE(reply.bytes.find("HTTP/1.1 404"), std::string::npos);
}

TEST_F(PageServerTest, StopClosesSocketsAndTheListener) {
  start();
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  host_->wait_events(1);
  seam->send(R"({"id":1,"cmd":"slow"})");
  host_->wait_events(2);
  // The reply is taken while the server still runs, so that it can be called after stop(), when
  // its socket is gone.
  auto replies = host_->take_replies();
  server_->stop();
  EXPECT_EQ(seam->read(), std::nullopt);
  EXPECT_TRUE(seam->closed());
  // A reply for a page that has gone is dropped quietly.
  ASSERT_EQ(replies.size(), 1u);
  replies[0](R"({"id":1,"ok":true,"value":1})");
  // The token is still correct; status 0 shows that nothing answers on the port any more.
  EXPECT_EQ(testing::http_request(port_, "/windows?" + token_query()).status, 0u);
  server_->stop();  // again: nothing happens
}

TEST_F(PageServerTest, ListeningAndAcceptedSocketsAreCloseOnExec) {
  start();
  auto seam = open_seam();
  ASSERT_TRUE(seam);
  host_->wait_events(1);
  // The listener and the page's accepted connection; the client's own socket has another port.
  // An inherited listener would keep the port taken after a restart by exec.
  const auto sockets = sockets_on_port(port_);
  // The exact count matters: with fewer sockets found, the loop below would check too little and
  // still pass.
  ASSERT_EQ(sockets.size(), 2u);
  for (int fd : sockets) EXPECT_TRUE(closes_on_exec(fd)) << fd;
}

TEST_F(PageServerTest, RefusesANonLoopbackAddressAndATakenPort) {
  auto any = PageServer::start(io_.get_executor(), boost::asio::ip::make_address("0.0.0.0"), 0, windows_,
                               std::make_shared<FakeContent>(), host_);
  EXPECT_FALSE(any);
  start();
  auto taken = PageServer::start(io_.get_executor(), boost::asio::ip::make_address("127.0.0.1"), port_, windows_,
                                 std::make_shared<FakeContent>(), host_);
  ASSERT_FALSE(taken);
  // The error has to name the address and the port, so the user can tell which one is taken.
  EXPECT_NE(taken.error().describe().find("127.0.0.1:" + std::to_string(port_)), std::string::npos);
}

}  // namespace
}  // namespace zr::framework::headless

namespace zr::framework::headless {
namespace {

// The application may end its runtime before it stops the backend: nothing of the server may
// then touch what the runtime owned (the sanitizer build sees it when something does).
TEST(PageServerLifetime, StopAfterTheRuntimeIsGone) {
  // Held by pointer so that the runtime can be destroyed in the middle of the test while the
  // server object lives on.
  auto io = std::make_unique<boost::asio::io_context>();
  auto work = boost::asio::make_work_guard(*io);
  std::thread runner([&] { io->run(); });
  auto windows = std::make_shared<WindowTable>();
  WindowConfig main;
  main.label = "main";
  ASSERT_TRUE(windows->add(main));
  auto host = std::make_shared<FakeHost>();
  auto server = PageServer::start(io->get_executor(), boost::asio::ip::make_address("127.0.0.1"), 0, windows,
                                  std::make_shared<FakeContent>(), host);
  ASSERT_TRUE(server);
  const std::uint16_t port = (*server)->port();
  const std::string cookie = (*server)->secrets().cookie_name + "=" + (*server)->secrets().cookie_value;
  auto seam = SeamClient::connect(port, "/__zr/ws?label=main",
                                  {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}});
  ASSERT_TRUE(seam);
  host->wait_events(1);
  // An idle HTTP connection too.
  const auto idle = testing::raw_exchange(port, "", 50ms);
  // Not closed within the 50 ms means the server had accepted the silence so far, well before any
  // time limit for a first request.
  EXPECT_FALSE(idle.closed);

  // The thread must be joined before the io_context is destroyed, since run() still uses it. After
  // the reset, the server's remaining calls and its destructor have no runtime behind them.
  work.reset();
  io->stop();
  runner.join();
  io.reset();
  (*server)->send("main", "lost");
  (*server)->close_page("main", "lost");
  (*server)->stop();
  server->reset();
}

}  // namespace
}  // namespace zr::framework::headless
