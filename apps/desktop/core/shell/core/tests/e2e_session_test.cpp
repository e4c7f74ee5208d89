// Whole sessions between two complete core instances in one process, each assembled as the
// program assembles it, through the loopback signal server and relay, with the viewer's page
// played by a script on the viewer's bridge. Device A is the viewer, device B the host; each
// has its own display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "e2e_device.hpp"
#include "e2e_page.hpp"
#include "e2e_screen.hpp"
#include "zr/base/base64.hpp"
#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/capture/x11_clipboard.hpp"
#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/session/negotiation/request_event.hpp"
#include "zr/session/viewer/viewer_session.hpp"
#include "zr/signal/signal_client.hpp"
#include "zr/shell/testing/loopback_servers.hpp"

namespace zr::session::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kWait = 10s;  // upper bound for anything a test waits on
const std::string kPassword = "senha-certa-123";

protocol::Permissions with_input_and_clipboard() {
  protocol::Permissions p;
  p.control_input = true;
  p.clipboard_text = true;
  return p;
}

class WholeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = shell::testing::LoopbackServers::start();
    ASSERT_TRUE(started);
    relay = std::move(started->relay);
    server = std::move(started->signal);

    viewer_setup.name = "viewer";
    viewer_setup.settings.alias = "Ana";
    host_setup.name = "host";
    for (DeviceSetup* setup : {&viewer_setup, &host_setup}) {
      setup->signal_url = server->url();
      setup->manager.incoming_expiry = 30s;
      setup->manager.verification.first_delay = 10ms;
      setup->manager.verification.max_delay = 40ms;
      setup->negotiation.viewer.clipboard_interval = 100ms;
      setup->manager.host.outbound.clipboard_poll = 100ms;
      setup->manager.host.relay.peer_hello = 5s;
      setup->negotiation.viewer.relay.peer_hello = 5s;
    }
  }

  // Starts both devices with the setups as the test left them.
  void start_devices() {
    std::string why;
    viewer = Device::start(viewer_setup, &why);
    if (viewer) host = Device::start(host_setup, &why);
    if (!viewer || !host) {
      if (why.find("Xvfb") != std::string::npos && !capture::testing::running_in_ci()) GTEST_SKIP() << why;
      FAIL() << why;
    }
    ASSERT_TRUE(viewer->online(kWait));
    ASSERT_TRUE(host->online(kWait));
  }

  // The viewer asks the host for a session; its ID.
  std::string request() {
    auto started = viewer->run(start_viewer_session(viewer->manager(), host->id()), kWait);
    EXPECT_TRUE(started && *started) << (started && !*started ? started->error() : "no answer");
    if (!started || !*started) return {};
    return started->value();
  }

  // The page of the session's window, once it has taken the session's slot on the bridge (it
  // then holds the status queued when the request was made).
  std::unique_ptr<ScriptedPage> open_page(const std::string& session_id) {
    auto page = std::make_unique<ScriptedPage>(viewer->bridge().port(), viewer->bridge().token(), session_id);
    EXPECT_TRUE(page->wait([](const PageView& v) { return v.has_status("waiting", std::string(kWaitingText)); }, kWait));
    return page;
  }

  std::optional<json> shown_on_host(const std::string& session_id) {
    return host->events().wait(
        kSessionRequestEvent, [&](const json& e) { return e["session_id"] == session_id; }, kWait);
  }

  void respond(const std::string& session_id, bool accept, protocol::Permissions permissions) {
    auto answered = host->run(host->manager()->respond_session(session_id, accept, permissions), kWait);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(*answered) << answered->error().describe();
  }

  static bool ready(const PageView& v) { return v.canvas.width > 0 && v.frames > 0; }

  // Both devices up and a session accepted with input and clipboard, its page showing the
  // picture: `running_id`, `running_page`. False when the devices could not start here.
  bool start_running_session() {
    start_devices();
    if (!host) return false;
    running_id = request();
    running_page = open_page(running_id);
    EXPECT_TRUE(shown_on_host(running_id));
    respond(running_id, true, with_input_and_clipboard());
    EXPECT_TRUE(running_page->wait(ready, kWait));
    return !HasFailure();
  }

  std::optional<json> ended(Device& device, const std::string& session_id, const std::string& role) {
    return device.events().wait(
        kSessionStateEvent,
        [&](const json& e) { return e["session_id"] == session_id && e["role"] == role && e["state"] == "ended"; },
        kWait);
  }

  // Both sides ended the session, nothing is left running, and each engine lets go of
  // everything once shut down.
  void expect_both_ended(const std::string& session_id) {
    EXPECT_TRUE(ended(*viewer, session_id, "viewer"));
    EXPECT_TRUE(ended(*host, session_id, "host"));
    for (Device* device : {viewer.get(), host.get()}) {
      const auto deadline = std::chrono::steady_clock::now() + kWait;
      std::optional<std::vector<SessionRecord>> left;
      do {
        left = device->run(device->manager()->list_sessions());
      } while (left && !left->empty() && std::chrono::steady_clock::now() < deadline);
      ASSERT_TRUE(left);
      EXPECT_TRUE(left->empty());
    }
    EXPECT_TRUE(viewer->shut_down()) << "a viewer task still holds the engine";
    EXPECT_TRUE(host->shut_down()) << "a host task still holds the engine";
  }

  // Mean difference per channel between the page's picture and the host's screen.
  static double difference(const Canvas& canvas, const std::vector<std::uint8_t>& screen) {
    if (canvas.bgrx.size() != screen.size() || screen.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < screen.size(); i += 4) {
      for (int c = 0; c < 3; ++c) sum += std::abs(int(canvas.bgrx[i + c]) - int(screen[i + c]));
    }
    return sum / (screen.size() / 4 * 3);
  }

  // Paints a pattern on the host's screen and waits until the page's picture matches it.
  void expect_picture_follows(ScriptedPage& page, Screen& screen, std::uint32_t seed) {
    screen.fill(0, 0, 320, 240, 0x202020 + seed);
    screen.fill(20, 30, 100, 60, 0xE03020);
    screen.fill(150, 100, 120, 90, 0x20C040 ^ seed);
    screen.fill(40, 160, 60, 50, 0x2050F0);
    unsigned w = 0, h = 0;
    const std::vector<std::uint8_t> expected = screen.grab(w, h);
    double last = 0;
    const bool matched = page.wait(
        [&](const PageView& v) {
          last = difference(v.canvas, expected);
          return last < 4.0;  // JPEG's loss on flat colours is far below this
        },
        kWait);
    EXPECT_TRUE(matched) << "mean difference " << last;
    EXPECT_EQ(page.view().bad_frames, 0u);
  }

  std::unique_ptr<testserver::RelayServer> relay;
  std::unique_ptr<testserver::SignalServer> server;
  DeviceSetup viewer_setup;
  DeviceSetup host_setup;
  std::unique_ptr<Device> viewer;
  std::unique_ptr<Device> host;
  std::string running_id;
  std::unique_ptr<ScriptedPage> running_page;
};


TEST_F(WholeSession, AcceptedSessionShowsTheHostScreenTakesInputAndEndsFromThePage) {
  start_devices();
  if (!host) return;
  const std::string id = request();
  ASSERT_FALSE(id.empty());
  auto page = open_page(id);

  auto shown = shown_on_host(id);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["from"], viewer->id());
  EXPECT_EQ((*shown)["alias"], "Ana");
  EXPECT_EQ((*shown)["password_available"], false);
  respond(id, true, with_input_and_clipboard());

  ASSERT_TRUE(page->wait(ready, kWait));
  PageView seen = page->view();
  EXPECT_TRUE(seen.has_status("connecting", std::string(kConnectingText)));
  EXPECT_TRUE(seen.has_status("connected", std::string(kConnectedText)));
  EXPECT_GE(seen.keyframes, 1u);
  EXPECT_TRUE(host->events().wait(
      kSessionStateEvent, [&](const json& e) { return e["session_id"] == id && e["state"] == "active"; }, kWait));

  Screen screen(host->display());
  ASSERT_TRUE(screen.ok());
  expect_picture_follows(*page, screen, 1);
  expect_picture_follows(*page, screen, 2);

  // Pointer and keys reach the host's display.
  page->send(R"({"MouseMove":{"x":123,"y":45}})");
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (screen.pointer() != std::pair{123, 45} && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(screen.pointer(), (std::pair{123, 45}));
  page->send(R"({"Key":{"code":"KeyA","down":true}})");
  bool pressed = false;
  for (int i = 0; i < 500 && !(pressed = screen.letter_down('a')); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(pressed);
  page->send(R"({"Key":{"code":"KeyA","down":false}})");
  for (int i = 0; i < 500 && screen.letter_down('a'); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(screen.letter_down('a'));

  // A key frame on request, after a quality change and a switch to the listed monitor.
  const std::size_t keyframes = page->view().keyframes;
  page->send(R"({"Quality":{"value":30}})");
  page->send(R"("Keyframe")");
  EXPECT_TRUE(page->wait([&](const PageView& v) { return v.keyframes > keyframes; }, kWait));
  const json& ready_text = [&]() -> json {
    for (const auto& t : page->view().texts) {
      if (t.is_object() && t.contains("Ready")) return t["Ready"];
    }
    return json();
  }();
  ASSERT_TRUE(ready_text.is_object());
  const std::size_t before_switch = page->view().keyframes;
  page->send(json{{"SwitchMonitor", {{"id", ready_text["active"]}}}}.dump());
  EXPECT_TRUE(page->wait([&](const PageView& v) { return v.keyframes > before_switch; }, kWait));
  expect_picture_follows(*page, screen, 3);

  // Closing the window's bridge connection ends the session on both sides.
  page->close();
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  expect_both_ended(id);
}

TEST_F(WholeSession, ClipboardCrossesBothWaysOnlyWithThePermission) {
  start_devices();
  if (!host) return;
  auto host_clipboard = capture::x11::open_clipboard(host->display());
  auto viewer_clipboard = capture::x11::open_clipboard(viewer->display());
  ASSERT_TRUE(host_clipboard && viewer_clipboard);

  // First without the permissions: nothing reaches the host's display, nothing comes back.
  {
    const std::string id = request();
    auto page = open_page(id);
    ASSERT_TRUE(shown_on_host(id));
    protocol::Permissions view_only;
    view_only.control_input = false;
    view_only.clipboard_text = false;
    respond(id, true, view_only);
    ASSERT_TRUE(page->wait(ready, kWait));
    Screen screen(host->display());
    const auto pointer_before = screen.pointer();
    page->send(R"({"MouseMove":{"x":7,"y":9}})");
    page->send(R"({"Clipboard":{"text":"não deve chegar"}})");
    ASSERT_TRUE((*host_clipboard)->write_text("nem voltar"));
    // A key frame asked after them comes back only once the host has handled them.
    const std::size_t keyframes = page->view().keyframes;
    page->send(R"("Keyframe")");
    ASSERT_TRUE(page->wait([&](const PageView& v) { return v.keyframes > keyframes; }, kWait));
    std::this_thread::sleep_for(400ms);  // several clipboard polls on both sides
    EXPECT_EQ(screen.pointer(), pointer_before);
    EXPECT_NE((*host_clipboard)->read_text().value_or(""), "não deve chegar");
    EXPECT_NE((*viewer_clipboard)->read_text().value_or(""), "nem voltar");
    EXPECT_FALSE(page->view().has_text(json{{"dir", "in"}, {"t", "clipboard"}}));
    page->send(R"("End")");
    ASSERT_TRUE(ended(*host, id, "host"));
    ASSERT_TRUE(ended(*viewer, id, "viewer"));
  }

  // Then with them.
  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(shown_on_host(id));
  respond(id, true, with_input_and_clipboard());
  ASSERT_TRUE(page->wait(ready, kWait));

  page->send(R"({"Clipboard":{"text":"do viewer, com acentuação"}})");
  bool arrived = false;
  for (int i = 0; i < 500 && !arrived; ++i) {
    arrived = (*host_clipboard)->read_text().value_or("") == "do viewer, com acentuação";
    if (!arrived) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(arrived);

  ASSERT_TRUE((*host_clipboard)->write_text("do host"));
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.has_text(json{{"dir", "in"}, {"t", "clipboard"}}); }, kWait));
  arrived = false;
  for (int i = 0; i < 500 && !arrived; ++i) {
    arrived = (*viewer_clipboard)->read_text().value_or("") == "do host";
    if (!arrived) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(arrived);
  page.reset();
  expect_both_ended(id);
}

TEST_F(WholeSession, RefusalReachesThePageAndTheMainWindow) {
  start_devices();
  if (!host) return;
  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(shown_on_host(id));
  respond(id, false, {});
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.has_status("ended", "Recusado: recusado pelo usuário"); },
                         kWait));
  auto end = ended(*viewer, id, "viewer");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["message"], "recusado pelo usuário");
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  EXPECT_TRUE(viewer->shut_down());
}

class Unattended : public WholeSession {
 protected:
  void SetUp() override {
    WholeSession::SetUp();
    host_setup.settings.unattended_enabled = true;
    host_setup.unattended_password = kPassword;
  }
  static bool auth_required(const PageView& v) { return v.has_text(json("AuthRequired")); }
  static std::function<bool(const PageView&)> auth_results(std::size_t count) {
    return [count](const PageView& v) {
      std::size_t n = 0;
      for (const auto& t : v.texts) n += t.is_object() && t.contains("AuthResult");
      return n >= count;
    };
  }
  static std::string auth(const std::string& password) { return json{{"Auth", {{"password", password}}}}.dump(); }
};

TEST_F(Unattended, RightPasswordAfterAWrongOneLetsTheViewerIn) {
  start_devices();
  if (!host) return;
  const std::string id = request();
  auto page = open_page(id);
  // Accepted at once; the dialog is still shown, saying a password can be used.
  auto shown = shown_on_host(id);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["password_available"], true);
  ASSERT_TRUE(page->wait(auth_required, kWait));

  page->send(auth("errada-000"));
  ASSERT_TRUE(page->wait(auth_results(1), kWait));
  EXPECT_TRUE(page->view().has_text(json{{"AuthResult", {{"ok", false}}}}));
  page->send(auth(kPassword));
  ASSERT_TRUE(page->wait(ready, kWait));
  EXPECT_TRUE(page->view().has_text(json{{"AuthResult", {{"ok", true}}}}));

  Screen screen(host->display());
  expect_picture_follows(*page, screen, 4);
  page.reset();
  expect_both_ended(id);
}

TEST_F(Unattended, ThirdWrongPasswordEndsTheSession) {
  start_devices();
  if (!host) return;
  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(page->wait(auth_required, kWait));
  for (int i = 1; i <= 3; ++i) {
    page->send(auth("errada-" + std::to_string(i)));
    if (i < 3) { ASSERT_TRUE(page->wait(auth_results(i), kWait)); }
  }
  // The viewer's session_end may reach the host while its session is still ending, and its
  // finish_session reports "ended" first, without a reason; the session's own "ended", the
  // last one the main window sees, carries the reason.
  EXPECT_TRUE(host->events().wait(
      kSessionStateEvent,
      [&](const json& e) {
        return e["session_id"] == id && e["state"] == "ended" && e["message"] == "senha incorreta 3 vezes";
      },
      kWait));
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  EXPECT_FALSE(page->view().has_text(json{{"AuthResult", {{"ok", true}}}}));
  EXPECT_EQ(page->view().frames, 0u);
  expect_both_ended(id);
}

TEST_F(Unattended, NeverShowsNothingButThePasswordStillWorks) {
  host_setup.settings.interactive_access = "never";
  start_devices();
  if (!host) return;
  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(page->wait(auth_required, kWait));
  page->send(auth(kPassword));
  ASSERT_TRUE(page->wait(ready, kWait));
  EXPECT_TRUE(host->events().named(kSessionRequestEvent).empty());
  page.reset();
  expect_both_ended(id);
}

TEST_F(WholeSession, NeverWithoutPasswordIsRefused) {
  host_setup.settings.interactive_access = "never";
  start_devices();
  if (!host) return;
  // The refusal comes at once, maybe before a window could connect: the main window's record
  // tells it.
  const std::string id = request();
  auto end = ended(*viewer, id, "viewer");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["message"], "acesso desativado neste computador");
  EXPECT_FALSE(viewer->bridge().has_slot(id));
  EXPECT_TRUE(host->events().named(kSessionRequestEvent).empty());
  EXPECT_TRUE(viewer->shut_down());
}

TEST_F(WholeSession, EndFromTheHost) {
  if (!start_running_session()) return;
  const std::string id = running_id;
  auto& page = running_page;

  ASSERT_TRUE(host->run_void(host->manager()->finish_session(id)));
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  const PageView seen = page->view();
  ASSERT_FALSE(seen.statuses.empty());
  EXPECT_EQ(seen.statuses.back()["state"], "ended");
  expect_both_ended(id);
}

// The program's exit on the host while a session runs: its core stops in time with nothing left
// running, tells the viewer nothing through the server, and the viewer ends on the relay's end.
TEST_F(WholeSession, StoppingTheHostMidSessionReleasesEverythingAndTellsNobody) {
  if (!start_running_session()) return;
  const std::string id = running_id;
  auto& page = running_page;
  ASSERT_EQ(threads_named("zr-capture"), 1u);

  EXPECT_TRUE(host->shut_down()) << "a host task or thread outlived the stop";
  EXPECT_EQ(threads_named("zr-capture"), 0u);
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  EXPECT_EQ(page->view().statuses.back()["state"], "ended");
  EXPECT_TRUE(ended(*viewer, id, "viewer"));
  for (const auto& text : server->received()) {
    const json message = json::parse(text, nullptr, false);
    if (message.value("to", "") == viewer->id()) { EXPECT_NE(message["payload"]["kind"], "session_end") << text; }
  }
  EXPECT_TRUE(viewer->shut_down());
}

TEST_F(WholeSession, RelayFailureEndsBothSides) {
  if (!start_running_session()) return;
  const std::string id = running_id;
  auto& page = running_page;

  relay->stop();
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  EXPECT_EQ(page->view().statuses.back()["state"], "ended");
  expect_both_ended(id);
}

TEST_F(WholeSession, HostThatNeverAnswersHitsTheNoAnswerLimit) {
  viewer_setup.manager.outgoing_timeout = 300ms;
  start_devices();
  if (!host) return;
  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(shown_on_host(id));  // shown, and nobody answers
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.has_status("ended", std::string(kNoAnswerText)); }, kWait));
  EXPECT_TRUE(page->wait([](const PageView& v) { return v.closed; }, kWait));
  // The main window is not told: its record stays "waiting".
  for (const auto& e : viewer->events().named(kSessionStateEvent)) {
    if (e["session_id"] == id) { EXPECT_EQ(e["state"], "waiting"); }
  }
  EXPECT_TRUE(viewer->shut_down());
}

// A third device on the same server that sends forged payloads.
class Intruder {
 public:
  Intruder(const std::string& url)
      : identity_(crypto::Identity::from_secret(crypto::random_array<32>())), work_(asio::make_work_guard(io_)) {
    thread_ = std::thread([this] { io_.run(); });
    client_ = signal::start_signal_client(io_.get_executor(), std::make_shared<EventLog>(), identity_,
                                          signal::SignalConfig{url, std::nullopt, std::nullopt},
                                          signal::make_relayed_payload_channel(io_.get_executor()));
  }
  ~Intruder() {
    client_.reset();
    work_.reset();
    io_.stop();
    thread_.join();
  }
  bool online() {
    for (int i = 0; i < 500; ++i) {
      if (signal::signal_status(*client_).state == "online") return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void send(const std::string& to, json payload) {
    asio::co_spawn(io_, signal::signal_send(*client_, to, std::move(payload)), asio::use_future).wait_for(kWait);
  }
  const std::string& id() const { return identity_.device_id(); }

 private:
  crypto::Identity identity_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  std::optional<signal::SignalClient> client_;
};

TEST_F(WholeSession, ForgedPayloadsThroughTheServerLeaveTheSessionAlone) {
  LogCapture logs(zr::log::kSession, spdlog::level::info);
  start_devices();
  if (!host) return;
  Intruder intruder(server->url());
  ASSERT_TRUE(intruder.online());

  const std::string id = request();
  auto page = open_page(id);
  ASSERT_TRUE(shown_on_host(id));
  respond(id, true, with_input_and_clipboard());
  ASSERT_TRUE(page->wait(ready, kWait));

  // A request with another device's key, an end and a refusal of the running session, a payload
  // of an unknown kind and one with a session ID that would break the relay's hello line.
  const std::string other_key = base64::encode(crypto::Identity::from_secret(crypto::random_array<32>()).public_key());
  intruder.send(host->id(), json{{"kind", "session_request"},
                                 {"session_id", std::string(32, 'a')},
                                 {"requester_alias", "falso"},
                                 {"public_key", other_key},
                                 {"use_password", false}});
  intruder.send(host->id(), json{{"kind", "session_end"}, {"session_id", id}});
  intruder.send(viewer->id(), json{{"kind", "session_end"}, {"session_id", id}});
  intruder.send(viewer->id(), json{{"kind", "session_reject"}, {"session_id", id}, {"reason", "x"}});
  intruder.send(host->id(), json{{"kind", "session_takeover"}, {"session_id", id}});
  intruder.send(host->id(), json{{"kind", "session_request"},
                                 {"session_id", "aa bb\nZR1 x host"},
                                 {"requester_alias", nullptr},
                                 {"public_key", other_key},
                                 {"use_password", false}});

  const auto logged = [&](const std::string& prefix, spdlog::level::level_enum level = spdlog::level::warn) {
    for (int i = 0; i < 500; ++i) {
      if (!logs.matching(level, prefix).empty()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  EXPECT_TRUE(logged("pedido com chave que não bate com o ID " + intruder.id()));
  EXPECT_TRUE(logged("fim da sessão " + id + " veio de " + intruder.id()));
  EXPECT_TRUE(logged("sinal inválido de " + intruder.id()));
  EXPECT_TRUE(logged("sinal de " + intruder.id() + " com ID de sessão inválido"));

  // Page texts that are no viewer message are ignored as well.
  for (const char* text : {"{não é json", R"({"Nope":{}})", R"({"MouseMove":{"x":"1","y":2}})", "", "[]",
                           R"({"Key":{"code":"KeyA"}})", "\"End\" trailing"}) {
    page->send(text);
  }

  // The session still runs: the picture still follows the host's screen.
  EXPECT_EQ(host->events().named(kSessionRequestEvent).size(), 1u);
  Screen screen(host->display());
  expect_picture_follows(*page, screen, 5);
  EXPECT_FALSE(page->view().closed);
  page.reset();
  expect_both_ended(id);
}

}  // namespace
}  // namespace zr::session::e2e
