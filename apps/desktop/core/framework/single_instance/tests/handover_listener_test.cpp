// The running instance's socket, served by this thread's main context, with later starts (good
// and bad) played from other threads.
#include "handover_listener.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "handover_client.hpp"
#include "loop_support.hpp"

namespace zr::framework::single_instance {
namespace {

using testing::spin_until;
using testing::TempFolder;
using namespace std::chrono_literals;

// A bare client without the checks of hand_over(), so tests can send malformed bytes or nothing.
// The caller owns the returned descriptor; -1 means the connection was refused. The path must fit
// sun_path, as strcpy does not check.
int connect_raw(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a raw peer gets back after sending `bytes` (and, with `close_after`, shutting its side):
// the bytes read until the listener closes the connection.
std::string exchange_raw(const std::filesystem::path& path, const std::string& bytes, bool close_after) {
  UniqueFd fd(connect_raw(path));
  if (!fd.valid()) return "<no connection>";
  // The listener may already have closed the connection. MSG_NOSIGNAL turns the SIGPIPE that would
  // end the test program into an error, which is ignored because the answer is what counts.
  if (!bytes.empty()) (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // Only the sending side is shut: the listener sees the end of the input, while an answer could
  // still be read.
  if (close_after) ::shutdown(fd.get(), SHUT_WR);
  // Bounds each read to five seconds. A listener that keeps a bad connection open then yields
  // "<timeout>", which differs from the empty answer the tests expect.
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char buffer[64];
  ssize_t got;
  while ((got = ::read(fd.get(), buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  // A reset is the listener closing on bytes it did not read: no answer either.
  return got < 0 && errno != ECONNRESET ? "<timeout>" : answer;
}

// Writes the number big-endian by itself, without the encoder under test: u32(9) is the bytes 0,
// 0, 0, 9.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Keeps the listener and received_ on the test's thread and plays the peers on others. The
// listener is served only while the main context runs, so a blocking exchange with it has to go
// through while_serving().
class HandoverListenerTest : public ::testing::Test {
 protected:
  std::unique_ptr<HandoverListener> listen(ListenerOptions options = {}) {
    // The callback stores into the fixture, so the listener must not outlive it; the tests hold it
    // in a local variable, which goes first.
    auto listener = HandoverListener::start(socket_, nullptr, [this](Handover h) { received_.push_back(h); }, options);
    // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
    // here and the test gets a null pointer.
    EXPECT_TRUE(listener) << (listener ? "" : listener.error().describe());
    return listener ? std::move(listener.value()) : nullptr;
  }

  // Runs `peer` on a thread while the main context serves the listener.
  template <typename F>
  auto while_serving(F peer) {
    // The async policy is needed: a deferred task would never become ready, and would then run
    // inside get() on the very thread that has to serve it.
    auto result = std::async(std::launch::async, peer);
    spin_until([&] { return result.wait_for(0s) == std::future_status::ready; }, 10s);
    // Waits for the peer even when the ten seconds ran out, so peers need time limits of their
    // own.
    return result.get();
  }

  // `expected` is the user that hand_over() demands at the other end. Capturing by reference works
  // because while_serving() returns only after the peer has ended.
  Status hand_over_from_thread(const Handover& handover, uid_t expected = ::getuid()) {
    return while_serving([&] {
      auto message = encode_handover(handover);
      return hand_over(socket_, message.value(), expected, 3s);
    });
  }

  TempFolder folder_;
  // Must stay below folder_, since members are initialized in order of declaration and this one
  // uses the folder's path.
  std::filesystem::path socket_ = folder_.path() / "app.sock";
  std::vector<Handover> received_;
};

TEST_F(HandoverListenerTest, DeliversAHandoverAndAnswersIt) {
  auto listener = listen();
  const Handover sent{"/home/ana", {"--minimized", "zavel://123"}};
  ASSERT_TRUE(hand_over_from_thread(sent));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], sent);
  // Again: the listener keeps serving.
  ASSERT_TRUE(hand_over_from_thread(Handover{"/", {}}));
  EXPECT_EQ(received_.size(), 2u);
}

TEST_F(HandoverListenerTest, BadMessagesGetNoAnswerAndChangeNothing) {
  ListenerOptions options;
  // Short, so that peers which neither send nor close are dropped well before the five-second read
  // limit of exchange_raw().
  options.read_timeout = 200ms;
  auto listener = listen(options);
  struct Case {
    const char* name;
    std::string bytes;
    bool close_after;
  };
  // One string, "/": 4 + 4 + 1 = 9 bytes. The NUL case below also announces 9 and has a body of
  // that size, so its only defect is the NUL, while "body cut short" announces 9 and sends 8.
  const std::string good_body = u32(1) + u32(1) + "/";
  const Case cases[] = {
      {"wrong magic", "HTTP" + u32(5) + good_body, true},
      {"body over the bound", "ZRS1" + u32(kMaxHandoverBody + 1), false},
      {"header cut short", "ZRS", true},
      {"body cut short", "ZRS1" + u32(9) + u32(1) + u32(1), true},
      {"no strings", "ZRS1" + u32(4) + u32(0), true},
      {"bytes after the strings", "ZRS1" + u32(10) + u32(1) + u32(1) + "/xx", true},
      {"NUL in the folder", "ZRS1" + u32(9) + u32(1) + u32(1) + std::string(1, '\0'), true},
      {"silent peer", "", false},
      {"nothing then gone", "", true},
  };
  for (const Case& c : cases) {
    const std::string answer = while_serving([&] { return exchange_raw(socket_, c.bytes, c.close_after); });
    EXPECT_EQ(answer, "") << c.name;
  }
  EXPECT_TRUE(received_.empty());
  // A good message after all the bad ones shows that none of them stopped the listener or kept its
  // place.
  ASSERT_TRUE(hand_over_from_thread(Handover{"/", {"ok"}}));
  EXPECT_EQ(received_.size(), 1u);
}

TEST_F(HandoverListenerTest, AMessageInManySmallPiecesIsOneHandover) {
  auto listener = listen();
  const std::string message = encode_handover(Handover{"/pasta", {"a", "b"}}).value();
  const std::string answer = while_serving([&] {
    UniqueFd fd(connect_raw(socket_));
    // The 8 header bytes and 24 body bytes go out one at a time, so the listener has to gather
    // both parts over many reads.
    for (char byte : message) {
      (void)::send(fd.get(), &byte, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(1ms);
    }
    char buffer[8] = {};
    // The buffer is larger than the four-byte answer, so extra bytes arriving with it would show
    // in the comparison.
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  });
  EXPECT_EQ(answer, "ZROK");
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], (Handover{"/pasta", {"a", "b"}}));
}

TEST_F(HandoverListenerTest, PeersOfAnotherUserAreRefused) {
  ListenerOptions options;
  // Peers here run as the real user, so expecting the next uid makes each of them a stranger
  // without needing a second account.
  options.peer_uid = ::getuid() + 1;  // as if we were someone else
  auto listener = listen(options);
  EXPECT_FALSE(hand_over_from_thread(Handover{"/", {}}));
  EXPECT_TRUE(received_.empty());
}

TEST_F(HandoverListenerTest, TheSecondStartRefusesAListenerOfAnotherUser) {
  auto listener = listen();
  // The reverse check: the listener accepts this user, but the client expects another one.
  // Comparing the message proves that the refusal came from this check and not from a failed
  // connection.
  const Status status = hand_over_from_thread(Handover{"/", {}}, ::getuid() + 1);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "o soquete da instância pertence a outro usuário");
  EXPECT_TRUE(received_.empty());
}

TEST_F(HandoverListenerTest, ConnectionsOverTheLimitAreClosedAtOnce) {
  ListenerOptions options;
  options.max_connections = 1;
  auto listener = listen(options);
  // This connects before the main context runs, because the kernel queues the connection until it
  // is accepted. It sends nothing, so it occupies the single place.
  UniqueFd idle(connect_raw(socket_));
  ASSERT_TRUE(idle.valid());
  // Accepted in arrival order: the idle one holds the only place.
  EXPECT_FALSE(hand_over_from_thread(Handover{"/", {}}));
  idle.reset();
  // Once its end is seen, the place is free again.
  EXPECT_TRUE(spin_until([&] { return hand_over_from_thread(Handover{"/", {}}).ok(); }, 5s));
}

TEST_F(HandoverListenerTest, ReplacesAStaleSocketAndRemovesItsOwnWhenItGoes) {
  {
    // A socket file left by a process that died: bound, never unlinked.
    UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    // bind() creates the socket file, and closing the descriptor does not remove it. Since
    // listen() was never called and the descriptor is closed, nobody answers there, as after a
    // crash.
    ASSERT_EQ(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  // Confirms the starting point: without the leftover file, the start below would have nothing to
  // replace.
  ASSERT_TRUE(std::filesystem::exists(socket_));
  auto listener = listen();
  ASSERT_TRUE(listener);
  EXPECT_TRUE(hand_over_from_thread(Handover{"/", {}}));
  // Destroying the listener is what must remove the file; the folder itself still exists at this
  // point.
  listener.reset();
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(HandoverListenerTest, DescriptorsAreCloseOnExec) {
  auto listener = listen();
  // Without the flag, a program started by exec would inherit the listening socket and keep it
  // open.
  EXPECT_TRUE(::fcntl(listener->listening_fd(), F_GETFD) & FD_CLOEXEC);
}

}  // namespace
}  // namespace zr::framework::single_instance
