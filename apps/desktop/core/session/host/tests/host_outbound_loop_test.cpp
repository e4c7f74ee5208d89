// The outbound loop over a loopback socket pair, with the test playing the capture thread, the
// host's clipboard and the viewer's reader.
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/capture/fake_clipboard.hpp"
#include "zr/session/host/host_outbound_loop.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"

namespace zr::session {
namespace {

namespace asio = boost::asio;
namespace host = protocol::host;
using asio::ip::tcp;
using capture::FakeClipboard;
using namespace std::chrono_literals;

// A clipboard whose text changes at every read (another program copying all the time).
class ChangingClipboard : public capture::Clipboard {
 public:
  // No two reads are equal ("cópia 1", "cópia 2"), so repeat suppression never applies and each
  // poll has something new to send.
  Result<std::string> read_text() override { return "cópia " + std::to_string(++reads_); }
  Result<void> write_text(std::string_view) override { return {}; }

 private:
  int reads_ = 0;
};

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

class OutboundLoopTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port. The blocking connect returns before accept is called
  // because the listening socket's backlog completes it, so one thread can play both ends.
  void SetUp() override {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    tcp::socket ours(io);
    ours.connect(acceptor.local_endpoint());
    tcp::socket theirs = acceptor.accept();
    auto host_side = split_relay_socket(std::move(ours));
    auto viewer_side = split_relay_socket(std::move(theirs));
    ASSERT_TRUE(host_side && viewer_side);
    host_conn.emplace(std::move(host_side).value());
    viewer_conn.emplace(std::move(viewer_side).value());
    // Both ends get the same random key: the host seals with its copy and the viewer opens with
    // the other, each counting messages on its own.
    const auto key = crypto::random_array<32>();
    send_key = std::make_shared<SharedSendKey>(io.get_executor(), crypto::ChannelKey(key));
    recv_key.emplace(key);
  }

  // Moves the receiver and the writer out of the fixture, so call it once per test and only after
  // any direct use of host_conn->writer. The host's reader half stays behind in host_conn and
  // keeps the stream open.
  OutboundParts parts(bool clipboard_allowed) {
    return OutboundParts{std::move(channel.receiver), std::move(host_conn->writer), send_key, clipboard, last,
                         clipboard_allowed};
  }

  // Spawns the loop (cancellable through `cancel`) and the viewer's reader.
  void start(OutboundParts p, OutboundOptions options = {}) {
    // A test that drops viewer_conn before calling start gets no reader task, which would
    // otherwise dereference an empty optional.
    const bool viewer_present = viewer_conn.has_value();
    asio::co_spawn(io, host_outbound_loop(std::move(p), options),
                   asio::bind_cancellation_slot(cancel.slot(), [this](std::exception_ptr e) {
                     // Set before the rethrow, so the flag is right even when the loop ends with
                     // an exception. The exception then leaves through io.run_for and fails the
                     // test.
                     loop_done = true;
                     if (e) std::rethrow_exception(e);
                   }));
    if (viewer_present) asio::co_spawn(io, read_viewer_side(), asio::detached);
  }

  // Collects messages until the first receive error and keeps that error's text, which lets tests
  // tell an orderly end of stream from a decryption or socket failure.
  asio::awaitable<void> read_viewer_side() {
    for (;;) {
      auto msg = co_await recv_host_msg(viewer_conn->reader, *recv_key);
      if (!msg) {
        end_error = msg.error().message;
        break;
      }
      received.push_back(std::move(msg).value());
    }
    reader_done = true;
  }

  // run_for returns as soon as no work is left, so the bound is only used up when something hangs.
  void run(std::chrono::milliseconds bound = 10s) {
    io.run_for(bound);
    EXPECT_TRUE(loop_done) << "the loop did not end";
    EXPECT_TRUE(reader_done) << "the viewer did not see the end of the stream";
  }

  std::vector<host::Clipboard> clipboards() const {
    std::vector<host::Clipboard> out;
    for (const auto& msg : received) {
      if (auto* c = std::get_if<host::Clipboard>(&msg)) out.push_back(*c);
    }
    return out;
  }

  // Declared first and so destroyed last, after the channel and sockets that use it.
  asio::io_context io;
  CaptureChannel channel = make_capture_channel(io.get_executor());
  std::optional<RelayConnection> host_conn;
  std::optional<RelayConnection> viewer_conn;
  std::shared_ptr<SharedSendKey> send_key;
  std::optional<crypto::ChannelKey> recv_key;
  std::shared_ptr<FakeClipboard> fake_clipboard = std::make_shared<FakeClipboard>();
  // The same object as fake_clipboard unless a test replaces it before calling parts, which hands
  // this pointer to the loop.
  std::shared_ptr<capture::Clipboard> clipboard = fake_clipboard;
  std::shared_ptr<LastClipboardText> last = std::make_shared<LastClipboardText>();
  asio::cancellation_signal cancel;
  bool loop_done = false;
  bool reader_done = false;
  std::string end_error;
  std::vector<protocol::HostMsg> received;
};

TEST_F(OutboundLoopTest, CapturedMessagesLeaveInOrderAfterTheSessionsOwnAndAreCounted) {
  LogCapture log(log::kSession, spdlog::level::debug);
  const std::vector<protocol::HostMsg> captured = {
      host::Frame{0, 0, 0, 64, 64, true, Bytes(5000, 1)},
      host::Cursor{-3, 7, true},
      host::Frame{0, 64, 0, 64, 64, false, Bytes(300, 2)},
      host::End{"aviso"},
  };
  // Iterates by copy so that `captured` stays intact for the comparison at the end.
  for (auto msg : captured) ASSERT_EQ(channel.sender.try_send(msg), SendOutcome::sent);
  { CaptureSender gone = std::move(channel.sender); }  // the capture thread ended

  // The session sent one message before handing the writer over: counters simply continue.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    protocol::HostMsg ready = host::Ready{};
    // This send has to finish before start, because parts moves the writer into the loop.
    auto sent = co_await send_host_msg(host_conn->writer, *send_key, std::move(ready));
    EXPECT_TRUE(sent.ok());
    start(parts(false));
  }, asio::detached);
  run();

  // Four captured messages plus Ready make five. Nothing cancels the loop here: it ends because
  // the sender is gone, yet the messages already queued still arrive.
  ASSERT_EQ(received.size(), captured.size() + 1);
  EXPECT_EQ(received[0], protocol::HostMsg(host::Ready{}));
  for (std::size_t i = 0; i < captured.size(); ++i) EXPECT_EQ(received[i + 1], captured[i]) << i;
  EXPECT_EQ(end_error, asio::error::make_error_code(asio::error::eof).message());
  // Only the two frames are counted; Ready, the cursor and the end message add no line.
  const std::vector<std::string> counted = {"host: 1 quadros enviados", "host: 2 quadros enviados"};
  EXPECT_EQ(log.matching(spdlog::level::debug, "host: "), counted);
  EXPECT_TRUE(log.matching(spdlog::level::warn, "host: ").empty());
}

// One clipboard script per row: each step is a change on the host's clipboard (or a text
// applied from the viewer), then a few polls.
struct ClipboardStep {
  enum class Kind { copy, copy_non_text, apply } kind;
  std::string text;
};
struct ClipboardCase {
  const char* name;
  bool allowed;
  std::vector<ClipboardStep> steps;
  std::vector<std::string> sent;
};

ClipboardStep copy(std::string text) { return {ClipboardStep::Kind::copy, std::move(text)}; }
ClipboardStep apply(std::string text) { return {ClipboardStep::Kind::apply, std::move(text)}; }
ClipboardStep non_text() { return {ClipboardStep::Kind::copy_non_text, {}}; }

// A function-local static is built on first use, so the table below can call this while it is
// being initialised.
const std::string& largest() {
  static const std::string text(capture::kMaxClipboardBytes, 'm');
  return text;
}

// In AppliedTextIsNotSentBack, "A" is sent, applying "do viewer" both writes and remembers it, the
// following polls find it equal, and "B" differs, which leaves "A" and "B".
const ClipboardCase kClipboardCases[] = {
    {"PermissionOffNeverSends", false, {copy("A"), copy("B")}, {}},
    {"TheLimitExactlyOnce", true, {copy(largest())}, {largest()}},
    {"OneByteOverNever", true, {copy(largest() + "m")}, {}},
    {"SameTextTwiceOnce", true, {copy("A"), copy("A")}, {"A"}},
    {"ABAThree", true, {copy("A"), copy("B"), copy("A")}, {"A", "B", "A"}},
    {"AppliedTextIsNotSentBack", true, {copy("A"), apply("do viewer"), copy("B")}, {"A", "B"}},
    {"NonTextSendsNothing", true, {non_text(), copy("C")}, {"C"}},
};

class ClipboardRules : public OutboundLoopTest, public ::testing::WithParamInterface<ClipboardCase> {};

TEST_P(ClipboardRules, SentTexts) {
  const ClipboardCase& c = GetParam();
  // A dropped sender would end the loop, so it is held until the test returns and the cancellation
  // below does the ending.
  CaptureSender keep_alive = std::move(channel.sender);
  // Gives the loop's first poll nothing to report before the first step runs.
  fake_clipboard->set_non_text();
  start(parts(c.allowed), OutboundOptions{2ms});
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (const ClipboardStep& step : c.steps) {
      switch (step.kind) {
        case ClipboardStep::Kind::copy: fake_clipboard->set_text(step.text); break;
        case ClipboardStep::Kind::copy_non_text: fake_clipboard->set_non_text(); break;
        case ClipboardStep::Kind::apply: apply_clipboard_text(clipboard.get(), *last, step.text); break;
      }
      // Several polls see each state (or, without permission, their time passes).
      const std::size_t reads = fake_clipboard->reads();
      // Moves on after three more reads, so the new state has been polled before it is replaced.
      // Without permission the count stays at 0, the condition 0 < 3 holds, and all 100 sleeps of
      // 1 ms pass.
      for (int i = 0; i < 100 && fake_clipboard->reads() < reads + 3; ++i) co_await sleep_for(1ms);
    }
    cancel.emit(asio::cancellation_type::terminal);
  }, asio::detached);
  run();
  std::vector<std::string> sent;
  for (const auto& msg : clipboards()) sent.push_back(msg.text);
  EXPECT_EQ(sent.size(), c.sent.size());
  // Compared as a plain bool, so a mismatch does not print the largest text in full.
  EXPECT_TRUE(sent == c.sent);
  if (!c.allowed) {
    EXPECT_EQ(fake_clipboard->reads(), 0u) << "without permission the clipboard is not read";
  }
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ClipboardRules, ::testing::ValuesIn(kClipboardCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboundLoopTest, TextOnTheClipboardAtStartIsSentAtOnce) {
  fake_clipboard->set_text("já estava");
  CaptureSender keep_alive = std::move(channel.sender);
  // With an hour between polls and a run bounded to 10 seconds, only a poll made at the start can
  // deliver the text.
  start(parts(true), OutboundOptions{std::chrono::hours(1)});
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 2000 && received.empty(); ++i) co_await sleep_for(1ms);
    cancel.emit(asio::cancellation_type::terminal);
  }, asio::detached);
  run();
  ASSERT_EQ(clipboards().size(), 1u);
  EXPECT_EQ(clipboards()[0].text, "já estava");
}

TEST_F(OutboundLoopTest, CancellationEndsTheLoopAndShutsTheSendingDirection) {
  LogCapture log(log::kSession);
  auto frame = protocol::HostMsg(host::Frame{0, 0, 0, 64, 64, true, Bytes(100, 3)});
  ASSERT_EQ(channel.sender.try_send(frame), SendOutcome::sent);
  start(parts(true));
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    // Waits for the frame to reach the viewer before cancelling; otherwise the cancellation could
    // overtake it and the count below would vary.
    for (int i = 0; i < 2000 && received.empty(); ++i) co_await sleep_for(1ms);
    cancel.emit(asio::cancellation_type::terminal);
  }, asio::detached);
  run();
  ASSERT_EQ(received.size(), 1u);
  // The host's reader half is still open in host_conn, so dropping the writer alone would not
  // close the stream. The viewer sees this end because the loop shuts down the sending direction.
  EXPECT_EQ(end_error, asio::error::make_error_code(asio::error::eof).message());
  // The capture thread's next send finds the channel closed.
  auto next = protocol::HostMsg(host::Cursor{1, 1, true});
  EXPECT_EQ(channel.sender.try_send(next), SendOutcome::closed);
  EXPECT_TRUE(log.matching(spdlog::level::warn, "host: ").empty());
}

TEST_F(OutboundLoopTest, FailedFrameSendWarnsAndEnds) {
  LogCapture log(log::kSession);
  // Destroying both viewer halves closes that end of the connection, so the host's writes fail
  // sooner or later.
  viewer_conn.reset();  // the relay went away
  reader_done = true;
  start(parts(false));
  // Keep frames coming until the loop gives up (the first writes may still be buffered).
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 5000 && !loop_done; ++i) {
      auto frame = protocol::HostMsg(host::Frame{0, 0, 0, 64, 64, false, Bytes(64 * 1024, 4)});
      // Only `closed` stops the feeding, since it means the loop has let go of the receiver. After
      // any other outcome the next frame follows a millisecond later.
      if (channel.sender.try_send(frame) == SendOutcome::closed) break;
      co_await sleep_for(1ms);
    }
  }, asio::detached);
  io.run_for(10s);
  EXPECT_TRUE(loop_done);
  // Exact equality also proves that the warning is logged once, not once per frame still waiting.
  EXPECT_EQ(log.matching(spdlog::level::warn, "host: "), std::vector<std::string>{"host: erro ao enviar (relay caiu?)"});
}

// The counterpart of the frame case: a clipboard text that cannot be sent also ends the loop, but
// logs no warning.
TEST_F(OutboundLoopTest, FailedClipboardSendEndsQuietly) {
  LogCapture log(log::kSession);
  // Must be replaced before parts copies the pointer. Fresh text every millisecond keeps the
  // writes coming until one fails, even if the first ones are still buffered.
  clipboard = std::make_shared<ChangingClipboard>();
  viewer_conn.reset();
  reader_done = true;
  CaptureSender keep_alive = std::move(channel.sender);
  start(parts(true), OutboundOptions{1ms});
  io.run_for(10s);
  EXPECT_TRUE(loop_done);
  EXPECT_TRUE(log.matching(spdlog::level::warn, "host: ").empty());
}

}  // namespace
}  // namespace zr::session
