// Host sessions against a scripted viewer through the loopback relay, with a fake screen,
// injector and clipboard: the password step, Ready, input within the permissions, and the same
// clean-up on every way out.
#include <dirent.h>

#include <fstream>
#include <future>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "manager_test_support.hpp"
#include "zr/capture/fake_capture.hpp"
#include "zr/capture/fake_clipboard.hpp"
#include "zr/capture/fake_injector.hpp"
#include "zr/capture/key_codes.hpp"
#include "zr/session/manager/host_session.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/testing/loopback_relay.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::session {
namespace {

using namespace test;
namespace host = protocol::host;
namespace viewer = protocol::viewer;
using Clock = std::chrono::steady_clock;

// make_manager stores only the Argon2id hash of this text; the scripts send the text itself, so a
// successful login exercises the real verification.
const std::string kPassword = "senha-certa-123";

// Threads of this process named like a capture thread.
int capture_threads() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  // -1 differs from both counts the tests expect, 0 and 1, so an unreadable directory fails a
  // check instead of passing for "no capture threads".
  if (!dir) return -1;
  while (auto* entry = ::readdir(dir)) {
    // Skips "." and ".."; the remaining entries are thread ids.
    if (entry->d_name[0] == '.') continue;
    // A thread may exit between the directory read and this open. The read then fails, the name
    // stays empty and the thread is not counted.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "zr-capture") ++count;
  }
  ::closedir(dir);
  return count;
}

// Each session gets its own injector object; they all record into one fake.
class SharedInjector : public capture::InputInjector {
 public:
  explicit SharedInjector(std::shared_ptr<capture::FakeInjector> fake) : fake_(std::move(fake)) {}
  void inject_key(std::uint16_t vk, bool extended, bool down) override { fake_->inject_key(vk, extended, down); }
  void inject_mouse_move(std::int32_t x, std::int32_t y) override { fake_->inject_mouse_move(x, y); }
  void inject_mouse_button(std::uint8_t b, bool down, std::int32_t x, std::int32_t y) override {
    fake_->inject_mouse_button(b, down, x, y);
  }
  void inject_wheel(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) override {
    fake_->inject_wheel(dx, dy, x, y);
  }
  void release_modifiers() override { fake_->release_modifiers(); }

 private:
  // Shared with the fixture, so the recorded calls can still be read after a session has dropped
  // its own injector.
  std::shared_ptr<capture::FakeInjector> fake_;
};

// The viewer's side of the relay after the handshake.
struct ScriptedViewer {
  RelayConnection connection;
  SessionChannel channel;
  // Raised by both next() and wait_frame(), so it covers each picture read, whichever of them read
  // it.
  int frames = 0;
  // Set at the first failed read. next() and wait_frame() check it first, so drain() can be called
  // after a failure and returns at once.
  bool closed = false;

  asio::awaitable<Status> send(protocol::ViewerMsg msg) {
    co_return co_await send_viewer_msg(connection.writer, *channel.send, std::move(msg));
  }
  // The next message that is not a picture or a cursor update.
  asio::awaitable<Result<protocol::HostMsg>> next() {
    // A stream that failed once is not read again.
    if (closed) co_return fail(Error{"fechado"});
    // Pictures and cursor updates may come between any two replies, so they are skipped here;
    // otherwise a script waiting for an AuthResult or Ready could take a picture for the answer.
    for (;;) {
      auto msg = co_await recv_host_msg(connection.reader, channel.recv);
      if (!msg) {
        closed = true;
        co_return fail(msg.error());
      }
      if (std::holds_alternative<host::Frame>(*msg)) {
        ++frames;
        continue;
      }
      if (std::holds_alternative<host::Cursor>(*msg)) continue;
      co_return std::move(msg).value();
    }
  }
  // Reads until a picture arrived.
  asio::awaitable<bool> wait_frame() {
    // Messages other than pictures that arrive before the first picture are read and dropped, so a
    // later next() will not return them.
    for (;;) {
      if (closed) co_return false;
      auto msg = co_await recv_host_msg(connection.reader, channel.recv);
      if (!msg) {
        closed = true;
        co_return false;
      }
      if (std::holds_alternative<host::Frame>(*msg)) {
        ++frames;
        co_return true;
      }
    }
  }
  // Reads until the host's side closes.
  asio::awaitable<void> drain() {
    // Ends only on a failed read; messages that next() returns are discarded, and pictures passed
    // on the way still count.
    for (;;) {
      auto msg = co_await next();
      if (!msg) break;
    }
  }
};

// Connects, runs the handshake and builds the channel, in that order because the channel is made
// from the keys the handshake yields. The first step that fails gives its error to the caller and
// the later ones do not run.
asio::awaitable<Result<ScriptedViewer>> open_viewer(std::string address, std::string session_id,
                                                    const crypto::Identity& identity, crypto::Key32 host_key) {
  auto connected = co_await connect_relay(address, session_id, Role::viewer);
  if (!connected) co_return fail(connected.error());
  // host_key is the public key the viewer expects of the host, so the handshake is tied to this
  // fixture's identity.
  auto keys = co_await run_handshake(connected->reader, connected->writer, identity, session_id, Role::viewer,
                                     host_key);
  if (!keys) co_return fail(keys.error());
  auto channel = make_session_channel(co_await asio::this_coro::executor, *keys);
  // The connection moves into the result together with the channel, since both are needed to read
  // or send a message.
  co_return ScriptedViewer{std::move(connected).value(), std::move(channel)};
}

// What one scripted viewer saw.
struct Seen {
  // Filled only when connecting or the handshake failed; a stream that closes later shows up as
  // missing results instead.
  std::string error;  // a step that failed
  bool auth_required = false;
  // One entry for each AuthResult received, so it is shorter than the list of passwords when the
  // host closes early.
  std::vector<bool> auth_results;
  std::vector<Clock::time_point> auth_times;    // when each Auth was sent
  std::vector<Clock::time_point> result_times;  // when each AuthResult arrived
  std::optional<host::Ready> ready;
  int frames = 0;
};

// What the viewer does, step by step, with hooks that let a test act at a known point of the
// session. The hooks run inside the viewer's coroutine on a runtime thread, not on the test's own
// thread.
struct Script {
  // False for sessions started as Accepted, where Ready is the first message the script looks for.
  bool expect_auth = true;
  // Sent one at a time, each after the answer to the one before.
  std::vector<std::string> passwords;
  // Sends End after the passwords, if there are any, while the host is still waiting for a
  // decision.
  bool end_while_authenticating = false;
  // After Ready: wait for a picture, send these, then End (unless told to stay).
  std::vector<protocol::ViewerMsg> after_ready;
  // When false the viewer goes on reading until the host closes, so the end has to come from the
  // host's side.
  bool end_after_ready = true;
  std::function<void()> on_auth_required;  // runs when AuthRequired arrived
  std::function<void()> on_ready;          // runs once a picture arrived after Ready
  // Runs once the host closed the connection before Ready (as the viewer's session_end would).
  std::function<asio::awaitable<void>()> on_closed;
};

// Plays the script to its end and returns what was seen. The identity is held by reference across
// suspensions, so it has to outlive the coroutine; the fixture's member does. The other arguments
// are copies kept in the coroutine's frame.
asio::awaitable<Seen> run_script(std::string address, std::string session_id, const crypto::Identity& identity,
                                 crypto::Key32 host_key, Script script) {
  Seen seen;
  auto opened = co_await open_viewer(address, session_id, identity, host_key);
  if (!opened) {
    seen.error = opened.error().describe();
    co_return seen;
  }
  ScriptedViewer& v = *opened;
  if (script.expect_auth) {
    auto first = co_await v.next();
    // A failed read or another kind of message leaves this false, which the test then reports.
    seen.auth_required = first && std::holds_alternative<host::AuthRequired>(*first);
    if (script.on_auth_required) script.on_auth_required();
    for (const auto& password : script.passwords) {
      protocol::ViewerMsg auth = viewer::Auth{password};
      // Taken before the send, so the host cannot have begun this check earlier than the noted
      // time. An interval measured from here is never shorter than the host's own delay.
      seen.auth_times.push_back(Clock::now());
      auto sent = co_await v.send(std::move(auth));
      if (!sent) break;
      auto answer = co_await v.next();
      // A host that closes after too many wrong passwords ends the loop here or at the send above,
      // leaving the remaining passwords without a result.
      if (!answer || !std::holds_alternative<host::AuthResult>(*answer)) break;
      seen.auth_results.push_back(std::get<host::AuthResult>(*answer).ok);
      seen.result_times.push_back(Clock::now());
    }
    if (script.end_while_authenticating) {
      protocol::ViewerMsg end = viewer::End{};
      auto sent = co_await v.send(std::move(end));
      (void)sent;
    }
  }
  // After authentication comes either Ready or the close of the connection.
  auto msg = co_await v.next();
  // Awaited, so the viewer's report of the end has finished before this script returns.
  if (!msg && script.on_closed) co_await script.on_closed();
  if (msg && std::holds_alternative<host::Ready>(*msg)) {
    seen.ready = std::get<host::Ready>(*msg);
    // A picture shows the capture thread and the outbound loop at work.
    const bool pictured = co_await v.wait_frame();
    (void)pictured;
    if (script.on_ready) script.on_ready();
    for (auto& m : script.after_ready) {
      auto sent = co_await v.send(std::move(m));
      (void)sent;
    }
    // Sent after the after_ready messages on the same stream, so the host reads those first.
    if (script.end_after_ready) {
      protocol::ViewerMsg end = viewer::End{};
      auto sent = co_await v.send(std::move(end));
      (void)sent;
    }
    // Reading on until the close lets the host finish its output and brings later pictures into
    // the count.
    co_await v.drain();
  }
  seen.frames = v.frames;
  co_return seen;
}

// Runs a real SessionManager on a small thread pool, with the relay on loopback and fakes for
// screen, injector and clipboard. SetUp builds a manager with default options; a test that needs
// others calls make_manager again, which replaces it before any session starts.
class HostSession : public ::testing::Test {
 protected:
  void SetUp() override { make_manager({}); }

  void make_manager(SessionManagerOptions options) {
    // Copied at this point, so a test has to change auth_timeout before it calls make_manager.
    options.host.auth_timeout = auth_timeout;
    // No test here waits for these limits: generous, so a loaded machine cannot trip them.
    options.host.relay.connect = 10s;
    options.host.relay.peer_hello = 10s;
    // Short intervals bring pictures and clipboard polls quickly, which keeps each session brief.
    options.host.capture.pace = 5ms;
    options.host.capture.open_retry = 20ms;
    options.host.outbound.clipboard_poll = 20ms;
    // A delay of exactly 1000 ms is taken to mean that the test chose none, and is cut to 5 ms so
    // wrong passwords do not slow the run. A test about the delay itself picks another value, such
    // as 150 ms.
    if (options.verification.first_delay == 1000ms) options.verification.first_delay = 5ms;
    HostPlatform platform;
    platform.capture = std::make_shared<capture::FakeCaptureBackend>(screen);
    // The lambda holds its own reference to the fake and wraps it in a new object on each call, as
    // the platform hands out owned injectors.
    platform.open_injector = [fake = injector]() { return std::make_unique<SharedInjector>(fake); };
    platform.clipboard = clipboard;
    platform.local_mac = [] { return std::optional<std::string>("0a:1b:2c:3d:4e:5f"); };
    settings->value.alias = "Sala";
    SessionManagerDeps deps{runtime.get_executor(), events, windows, identity, probe.client, bridge,
                            dir.path(),             settings, std::move(platform)};
    manager = SessionManager::create(std::move(deps), std::move(options));
    // Low cost values and a fixed salt keep the hashing quick. The hash has to be on disk before a
    // session checks a password.
    auto hash = settings::hash_password_argon2id(kPassword, Bytes(16, 3), settings::Argon2Cost{64, 1, 1});
    // A fatal assertion returns from the current function only and needs it to return void, so a
    // failure here does not stop the test that called make_manager.
    ASSERT_TRUE(hash);
    ASSERT_TRUE(settings::save_secrets(dir.path(), settings::Secrets{*hash}));
  }

  // Starts the host session and the scripted viewer; returns what the viewer saw once the
  // session reported its end.
  Seen run(HostStartMode mode, Script script, std::optional<std::string>* end_message = nullptr) {
    const std::string id = fresh_session_id();
    // Stored before anything starts, because the hooks read it from runtime threads to name the
    // running session.
    last_id = id;
    start_host_session(manager, HostSessionStart{id, viewer_identity.device_id(), relay.address(),
                                                 viewer_identity.public_key(), std::move(mode)});
    // The viewer runs on the pool while this thread blocks on the events, so both sides make
    // progress.
    auto seen = asio::co_spawn(runtime,
                               run_script(relay.address(), id, viewer_identity, identity.public_key(),
                                          std::move(script)),
                               asio::use_future);
    auto ended = events->wait_state("ended", 15s);
    EXPECT_TRUE(ended) << "the session did not end";
    // A null message becomes nullopt. Without an "ended" event the caller's value is left
    // untouched.
    if (ended && end_message) {
      *end_message = (*ended)["message"].is_null() ? std::nullopt
                                                    : std::optional<std::string>((*ended)["message"].get<std::string>());
    }
    EXPECT_EQ(seen.wait_for(15s), std::future_status::ready);
    return seen.get();
  }

  bool no_active_session() {
    // The listing is a coroutine, so it runs on the pool and this thread waits for its result.
    auto listed = asio::co_spawn(runtime, manager->list_sessions(), asio::use_future);
    return listed.get().empty();
  }

  std::chrono::milliseconds auth_timeout = 3s;
  // Declared ahead of probe and the manager, which take its executor when they are built.
  asio::thread_pool runtime{3};
  testing::LoopbackRelay relay;
  TempDir dir;
  crypto::Identity identity = fresh_identity();
  crypto::Identity viewer_identity = fresh_identity();
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  SignalProbe probe{runtime.get_executor()};
  std::shared_ptr<bridge::BridgeState> bridge = std::make_shared<bridge::BridgeState>("b0", 4321);
  std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
  // The primary monitor is the second one, with its left edge at x = 64. A session that wrongly
  // took the first monitor would show in both the active index and the injected positions.
  std::shared_ptr<capture::FakeScreen> screen = std::make_shared<capture::FakeScreen>(
      std::vector<protocol::MonitorInfo>{protocol::MonitorInfo{0, "A", 0, 0, 64, 48, false},
                                         protocol::MonitorInfo{1, "B", 64, 0, 32, 32, true}});
  std::shared_ptr<capture::FakeInjector> injector = std::make_shared<capture::FakeInjector>();
  std::shared_ptr<capture::FakeClipboard> clipboard = std::make_shared<capture::FakeClipboard>();
  std::shared_ptr<SessionManager> manager;
  std::string last_id;
};

// What a viewer admitted by password alone is expected to receive.
protocol::Permissions everything() {
  protocol::Permissions p;
  p.view = p.control_input = p.clipboard_text = p.clipboard_files = p.audio = p.file_manager = p.restart =
      p.lock_local_input = p.privacy_mode = p.system_info = p.record = true;
  return p;
}

TEST_F(HostSession, PasswordTable) {
  struct Row {
    const char* name;
    std::vector<std::string> passwords;
    std::vector<bool> results;
    std::optional<std::string> end_message;  // after Ready the viewer ends: no message
    bool ready;
  };
  // The third wrong password ends the session, so the last row gets three results for four
  // passwords: the right one comes too late to count.
  const std::vector<Row> rows = {
      {"right", {kPassword}, {true}, std::nullopt, true},
      {"wrong once", {"x", kPassword}, {false, true}, std::nullopt, true},
      {"wrong twice", {"x", "y", kPassword}, {false, false, true}, std::nullopt, true},
      {"wrong three times", {"x", "y", "z", kPassword}, {false, false, false}, "senha incorreta 3 vezes", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The state checks below index from the start of the list, so events of the previous row have
    // to go first.
    events->clear();
    Script script;
    script.passwords = row.passwords;
    std::optional<std::string> message;
    // Without a dialog (interactive access "never") the password alone lets the viewer in.
    Seen seen = run(host_start::PasswordOnly{}, script, &message);
    EXPECT_EQ(seen.error, "");
    EXPECT_TRUE(seen.auth_required);
    EXPECT_EQ(seen.auth_results, row.results);
    EXPECT_EQ(seen.ready.has_value(), row.ready);
    EXPECT_EQ(message, row.end_message);
    if (seen.ready) {
      EXPECT_EQ(seen.ready->permissions, everything());
      EXPECT_EQ(seen.ready->active, 1u);  // the primary monitor
      EXPECT_EQ(seen.ready->monitors, screen->monitors());
      EXPECT_EQ(seen.ready->host_alias, "Sala");
      EXPECT_EQ(seen.ready->host_mac, "0a:1b:2c:3d:4e:5f");
      const auto states = events->states();
      // Fatal, because the lines below index into the list; the three events are connecting,
      // active and ended.
      ASSERT_GE(states.size(), 3u);
      EXPECT_EQ(states[0]["state"], "connecting");
      EXPECT_EQ(states[1]["state"], "active");
      EXPECT_EQ(states[1]["peer"], viewer_identity.device_id());
    }
    // Checked without a wait: the capture thread has to be gone by the time run() returns.
    EXPECT_EQ(capture_threads(), 0);
  }
}

// The viewer learns of the end from the closed connection and tells the host (session_end,
// that is finish_session) at once: by then the host counts as ending, so its one "ended" keeps
// the real reason.
TEST_F(HostSession, ThePeersEndAfterTheCloseKeepsTheHostsReason) {
  Script script;
  script.passwords = {"x", "y", "z"};
  // The coroutine reads its capture through the lambda object, which therefore has to outlive it.
  // run_script keeps the Script in its frame until the co_await returns.
  script.on_closed = [this]() -> asio::awaitable<void> { co_await manager->finish_session(last_id); };
  std::optional<std::string> message;
  Seen seen = run(host_start::PasswordOnly{}, script, &message);
  EXPECT_EQ(seen.auth_results, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(message, "senha incorreta 3 vezes");
  std::size_t ended = 0;
  // Each comparison adds 1 or 0, so the sum is the number of "ended" events.
  for (const auto& state : events->states()) ended += state["state"] == "ended";
  EXPECT_EQ(ended, 1u);
}

TEST_F(HostSession, ApprovalAndTheWaitingEnds) {
  // Differs from everything(), so finding it in Ready shows that the permissions came from the
  // approval and not from the password path.
  protocol::Permissions chosen;
  chosen.control_input = false;
  chosen.record = true;
  struct Row {
    const char* name;
    enum { approve, drop, keep } approval;
    bool viewer_end;
    std::optional<std::string> end_message;
  };
  const std::vector<Row> rows = {
      {"the user accepts meanwhile", Row::approve, false, std::nullopt},
      {"the user refuses (channel closed)", Row::drop, false, "recusado"},
      {"the viewer ends", Row::keep, true, "viewer encerrou"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    events->clear();
    auto channel = make_approval_channel(runtime.get_executor());
    // Wrapped twice: the shared pointer lets a copyable std::function hold the sender, and the
    // optional lets the hook destroy it, which closes the channel and counts as a refusal.
    auto sender = std::make_shared<std::optional<ApprovalSender>>(std::move(channel.sender));
    Script script;
    script.end_while_authenticating = row.viewer_end;
    // Runs once AuthRequired is due, so the host is already waiting. In the keep row the sender
    // stays alive, so only the viewer's End can finish the wait.
    script.on_auth_required = [&, sender] {
      if (row.approval == Row::approve) (*sender)->send(chosen);
      if (row.approval == Row::drop) sender->reset();
    };
    std::optional<std::string> message;
    Seen seen = run(host_start::AwaitApproval{std::move(channel.receiver)}, script, &message);
    EXPECT_TRUE(seen.auth_required);
    EXPECT_EQ(message, row.end_message);
    EXPECT_EQ(seen.ready.has_value(), row.approval == Row::approve);
    if (seen.ready) { EXPECT_EQ(seen.ready->permissions, chosen); }
  }
}

TEST_F(HostSession, TheLimitPassesWithoutADialog) {
  // Set before make_manager, which copies it. The empty script sends no password, so the limit is
  // the only thing left to end the wait.
  auth_timeout = 150ms;
  make_manager({});
  std::optional<std::string> message;
  Seen seen = run(host_start::PasswordOnly{}, Script{}, &message);
  EXPECT_TRUE(seen.auth_required);
  EXPECT_EQ(message, "tempo esgotado aguardando autenticação");
}

TEST_F(HostSession, WrongPasswordsBackOff) {
  SessionManagerOptions options;
  options.verification.first_delay = 150ms;
  make_manager(options);
  Script script;
  script.passwords = {"x", "y", kPassword};
  Seen seen = run(host_start::PasswordOnly{}, script);
  // Fatal, since the checks below index into the times; three results also mean three entries in
  // both lists.
  ASSERT_EQ(seen.auth_results, (std::vector<bool>{false, false, true}));
  // The second check started at least 150 ms after the first failure, the third at least
  // 300 ms after the second (each failure happened after its Auth was sent).
  EXPECT_GE(seen.result_times[1] - seen.auth_times[0], 150ms);
  EXPECT_GE(seen.result_times[2] - seen.auth_times[1], 300ms);
  EXPECT_EQ(manager->verification().next_delay(), 150ms);  // the success reset it
}

TEST_F(HostSession, SessionsBeyondTheWaitingLimitAreRefused) {
  SessionManagerOptions options;
  options.verification.max_waiting = 1;
  make_manager(options);
  // The first session waits for its viewer (which never comes) and holds the only place.
  const std::string waiting_id = fresh_session_id();
  start_host_session(manager, HostSessionStart{waiting_id, viewer_identity.device_id(), relay.address(),
                                               viewer_identity.public_key(), host_start::PasswordOnly{}});
  ASSERT_TRUE(events->wait_state("connecting"));
  // The "connecting" event does not show that the place is taken yet, so the loop polls the count;
  // starting the second session too early could let it in.
  const auto deadline = Clock::now() + 5s;
  while (manager->verification().waiting() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const std::string refused_id = fresh_session_id();
  start_host_session(manager, HostSessionStart{refused_id, viewer_identity.device_id(), relay.address(),
                                               viewer_identity.public_key(), host_start::PasswordOnly{}});
  // The first session is still waiting for its viewer, so this end has to be the refused one's, as
  // the id confirms.
  auto ended = events->wait_state("ended");
  ASSERT_TRUE(ended);
  EXPECT_EQ((*ended)["session_id"], refused_id);
  EXPECT_EQ((*ended)["message"], "recusado");
  // The completion handler refers to this local, so the test waits for it before going on.
  std::promise<void> done;
  asio::co_spawn(runtime, manager->finish_session(waiting_id), [&](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  // finish_session reports an end at once and the session's task ends later, so the number of
  // waiting sessions is read only after five events.
  const auto until = Clock::now() + 5s;
  while (events->states().size() < 5 && Clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(manager->verification().waiting(), 0u);
}

TEST_F(HostSession, InputOnlyWithinTheGrantedPermissions) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    events->clear();
    injector->clear();
    protocol::Permissions permissions;
    permissions.control_input = granted;
    permissions.clipboard_text = granted;
    Script script;
    script.expect_auth = false;
    // The button and the key go down and are not released, which leaves them for the host to lift.
    // Monitor 99 is not listed, so the switch must not move the origin of later positions.
    script.after_ready = {viewer::MouseMove{5, 6}, viewer::MouseButton{0, true, 7, 8}, viewer::Key{"KeyA", true},
                          viewer::Clipboard{"do viewer"}, viewer::SwitchMonitor{99}, viewer::Quality{3}};
    // The fake clipboard is not cleared between the rows, so only the writes from this point on
    // are compared.
    const std::size_t writes_before = clipboard->writes().size();
    Seen seen = run(host_start::Accepted{permissions}, script);
    ASSERT_TRUE(seen.ready);
    EXPECT_EQ(seen.ready->permissions, permissions);
    EXPECT_GT(seen.frames, 0);
    const auto calls = injector->calls();
    // The left button and KeyA are still down when the session ends: lifted (the button where
    // the pointer last was), then the modifiers.
    std::vector<capture::InjectedInput> expected;
    const auto a = capture::key_code_to_vk("KeyA");
    // The captured monitor starts at x = 64, so the move to x = 5 is injected at 69 and the button
    // at 71, both for the press and for the lift at the end.
    if (granted) {
      expected = {capture::MoveCall{5 + 64, 6}, capture::ButtonCall{0, true, 7 + 64, 8},
                  capture::KeyCall{a.vk, false, true}, capture::ButtonCall{0, false, 7 + 64, 8},
                  capture::KeyCall{a.vk, false, false}};
    }
    // Expected without control permission too: the modifiers are released on every way out,
    // whatever the viewer was allowed to do.
    expected.push_back(capture::ReleaseModifiersCall{});
    EXPECT_EQ(calls, expected);
    const std::vector<std::string> written = granted ? std::vector<std::string>({"do viewer"}) : std::vector<std::string>();
    const auto writes = clipboard->writes();
    EXPECT_EQ(std::vector<std::string>(writes.begin() + writes_before, writes.end()), written);
  }
}

TEST_F(HostSession, EveryEndingStopsCaptureAndTellsThePeer) {
  struct Row {
    const char* name;
    enum { viewer_end, finish, no_monitor } how;
  };
  const std::vector<Row> rows = {{"viewer End", Row::viewer_end}, {"finish_session", Row::finish},
                                 {"no monitor", Row::no_monitor}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    events->clear();
    injector->clear();
    (void)probe.drain();
    if (row.how == Row::no_monitor) screen->set_monitors({});
    // Stays -1 in the row without monitors, where Ready never comes and the hook does not run.
    int threads_while_running = -1;
    Script script;
    script.expect_auth = false;
    script.end_after_ready = row.how == Row::viewer_end;
    script.on_ready = [&] {
      threads_while_running = capture_threads();
      if (row.how == Row::finish) {
        // Started detached because the hook is an ordinary function inside the viewer's coroutine
        // and cannot await it.
        asio::co_spawn(runtime, manager->finish_session(last_id), asio::detached);
      }
    };
    // A value no session reports, so a missing "ended" event is not mistaken for an end without a
    // message.
    std::optional<std::string> message = "unset";
    Seen seen = run(host_start::Accepted{everything()}, script, &message);
    if (row.how == Row::finish) {
      // finish_session reports at once; the task's own "ended" follows once capture stopped.
      auto ends = [&] {
        int n = 0;
        for (const auto& state : events->states()) n += state["state"] == "ended";
        return n;
      };
      const auto until = Clock::now() + 5s;
      while (ends() < 2 && Clock::now() < until) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(ends(), 2);
    }
    EXPECT_EQ(capture_threads(), 0);
    if (row.how == Row::no_monitor) {
      EXPECT_FALSE(seen.ready);
      EXPECT_EQ(message, "nenhum monitor disponível para captura");
    } else {
      // The hook wrote this on a runtime thread; run() has since taken the viewer's result from
      // its future, so the write is visible here.
      EXPECT_EQ(threads_while_running, 1);
      EXPECT_EQ(message, std::nullopt);
    }
    // Wait for the task's own end after finish_session's early event.
    const auto until = Clock::now() + 5s;
    // Gathered over several drains, since each one may return only part of what was sent.
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    while (Clock::now() < until) {
      for (auto& s : probe.drain()) sent.push_back(std::move(s));
      if (!sent.empty() && capture_threads() == 0) break;
      std::this_thread::sleep_for(2ms);
    }
    // Leaves time for a second session_end to appear; without this pause a duplicate could arrive
    // after the count.
    std::this_thread::sleep_for(20ms);
    for (auto& s : probe.drain()) sent.push_back(std::move(s));
    ASSERT_EQ(sent.size(), 1u);  // session_end, exactly once
    EXPECT_EQ(sent[0].first, viewer_identity.device_id());
    EXPECT_EQ(sent[0].second["kind"], "session_end");
    EXPECT_FALSE(injector->calls().empty());
    // The release has to be the last call, also in the row where no picture was ever captured.
    EXPECT_EQ(injector->calls().back(), capture::InjectedInput(capture::ReleaseModifiersCall{}));
    EXPECT_TRUE(no_active_session());
    // Undoes the empty list of the row without monitors, so the rows do not depend on their order.
    screen->set_monitors({protocol::MonitorInfo{0, "A", 0, 0, 64, 48, false},
                          protocol::MonitorInfo{1, "B", 64, 0, 32, 32, true}});
  }
}

}  // namespace
}  // namespace zr::session
