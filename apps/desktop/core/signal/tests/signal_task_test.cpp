#include <atomic>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "signal_fixture.hpp"
#include "zr/base/base64.hpp"
#include "zr/testserver/silent_listener.hpp"

namespace zr::signal::testing {
namespace {

using json = nlohmann::json;

// A ws URL on 127.0.0.1 whose port nobody listens on: attempts fail at once.
std::string refused_url() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();
  return "ws://127.0.0.1:" + std::to_string(port) + "/v1/signal";
}

std::size_t count_of(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

using SignalTaskTest = SignalFixture;

TEST_F(SignalTaskTest, StartsOfflineThenRegistersAndGoesOnline) {
  auto server = start_server();
  auto client = start_client(config_for(server->url(), std::nullopt, std::string(" Sala ")));
  // Nothing runs the task yet: the first value is the start value.
  EXPECT_EQ(server_status_write_json(signal_status(client.handle)), R"({"state":"offline","relay":null,"message":null})");
  run_threads();
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  EXPECT_EQ(signal_status(client.handle), (ServerStatus{"online", "127.0.0.1:4000", std::nullopt}));

  // The record changes just before its event goes out.
  ASSERT_TRUE(eventually([&] { return client.events->payloads("server-status").size() >= 2; }));
  const auto statuses = client.events->payloads("server-status");
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], R"({"state":"connecting","relay":null,"message":"Conectando a )" + server->url() + R"("})");
  EXPECT_EQ(statuses[1], R"({"state":"online","relay":"127.0.0.1:4000","message":null})");

  const auto received = server->received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[0], R"({"t":"register","device_id":")" + client.identity.device_id() + R"(","public_key":")" +
                             base64::encode(client.identity.public_key()) +
                             R"(","alias":" Sala ","app_version":"0.2.2","proto_version":1})");
  EXPECT_EQ(log_capture.count_starting("registrado; relay 127.0.0.1:4000"), 1u);
}

TEST_F(SignalTaskTest, LooksUpOnlineAndOfflineDevicesAndRelaysPayloadsBothWays) {
  auto server = start_server();
  run_threads();
  auto a = start_client(config_for(server->url()), fast_timings(), 1);
  auto b = start_client(config_for(server->url(), std::nullopt, std::string("   ")), fast_timings(), 2);
  ASSERT_TRUE(eventually([&] { return is_online(a) && is_online(b); }));

  auto found = await(signal_lookup(a.handle, b.identity.device_id()));
  ASSERT_TRUE(found && found->ok());
  EXPECT_EQ(**found, (LookupResult{b.identity.device_id(), true, std::nullopt, base64::encode(b.identity.public_key())}));
  auto missing = await(signal_lookup(a.handle, "100000000"));
  ASSERT_TRUE(missing && missing->ok());
  EXPECT_EQ(**missing, (LookupResult{"100000000", false, std::nullopt, std::nullopt}));

  const json to_b{{"kind", "session_end"}, {"session_id", "s1"}};
  ASSERT_TRUE(await_void(signal_send(a.handle, b.identity.device_id(), to_b)));
  auto at_b = await(b.relayed->async_receive(asio::use_awaitable));
  ASSERT_TRUE(at_b);
  EXPECT_EQ(at_b->from, a.identity.device_id());
  EXPECT_EQ(at_b->payload, to_b);

  ASSERT_TRUE(await_void(signal_send(b.handle, a.identity.device_id(), json{{"kind", "wake"}, {"mac", "m"}})));
  auto at_a = await(a.relayed->async_receive(asio::use_awaitable));
  ASSERT_TRUE(at_a);
  EXPECT_EQ(at_a->from, b.identity.device_id());

  // The wake answer reaches the page with the server's helper count.
  ASSERT_TRUE(await_void(signal_wake(a.handle, "100000000", "01:02:03:04:05:06")));
  ASSERT_TRUE(eventually([&] { return !a.events->payloads("wake-result").empty(); }));
  EXPECT_EQ(a.events->payloads("wake-result")[0], R"({"device_id":"100000000","helpers":1,"offline":false})");
}

TEST_F(SignalTaskTest, OneAnswerServesEveryWaitingLookupOfThatDevice) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.lookup_timeout = 30'000ms;  // the answer, not the limit, must end both waits
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  server->set_silent(true);
  auto first = spawn(signal_lookup(client.handle, "123456789"));
  auto second = spawn(signal_lookup(client.handle, "123456789"));
  ASSERT_TRUE(eventually([&] { return count_of(server->received(), R"({"t":"lookup","device_id":"123456789"})") == 2; }));
  server->set_silent(false);
  server->send_to_all(R"({"t":"lookup_result","device_id":"123456789","online":true,"alias":"X"})");
  server->send_to_all(R"({"t":"lookup_result","device_id":"123456789","online":false})");  // finds no list
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  const LookupResult expected{"123456789", true, "X", std::nullopt};
  auto r1 = *first.get(), r2 = *second.get();
  ASSERT_TRUE(r1.ok() && r2.ok());
  EXPECT_EQ(*r1, expected);
  EXPECT_EQ(*r2, expected);
  EXPECT_TRUE(is_online(client));
}

TEST_F(SignalTaskTest, LookupErrors) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.lookup_timeout = 150ms;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  server->set_silent(true);

  auto unanswered = await(signal_lookup(client.handle, "111111111"));
  ASSERT_TRUE(unanswered);
  EXPECT_EQ(unanswered->error(), "o servidor não respondeu");

  // A lookup still waiting when the connection drops is cancelled at the drop.
  timings.lookup_timeout = 20'000ms;
  auto patient = start_client(config_for(server->url()), timings, 3);
  ASSERT_TRUE(eventually([&] { return server->accepted() == 2; }));
  auto pending = spawn(signal_lookup(patient.handle, "222222222"));
  ASSERT_TRUE(eventually([&] { return count_of(server->received(), R"({"t":"lookup","device_id":"222222222"})") == 1; }));
  server->drop_connections();
  ASSERT_EQ(pending.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(pending.get()->error(), "consulta cancelada");
}

TEST_F(SignalTaskTest, WhileBackingOffCommandsAreAnsweredAtOnce) {
  run_threads();
  auto timings = fast_timings();
  timings.backoff_initial = timings.backoff_max = 10'000ms;
  const auto url = refused_url();
  auto client = start_client(config_for(url), timings);
  ASSERT_TRUE(eventually([&] { return signal_status(client.handle).state == "offline" &&
                                      signal_status(client.handle).message.has_value(); }));
  const auto status = signal_status(client.handle);
  EXPECT_TRUE(status.message->starts_with("Sem conexão: ")) << *status.message;
  EXPECT_EQ(log_capture.count_starting("falha ao conectar em " + url + ": "), 1u);

  auto lookup = await(signal_lookup(client.handle, "123456789"), 1000ms);
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->error(), "sem conexão com o servidor");
  ASSERT_TRUE(await_void(signal_send(client.handle, "123456789", json{{"kind", "session_end"}})));
  ASSERT_TRUE(await_void(signal_wake(client.handle, "123456789", "01:02:03:04:05:06")));
  ASSERT_TRUE(eventually([&] { return !client.events->payloads("wake-result").empty(); }, 1000ms));
  EXPECT_EQ(client.events->payloads("wake-result")[0], R"({"device_id":"123456789","helpers":0,"offline":true})");

  // Reconnect cuts the ten-second wait short.
  const auto attempts = client.events->payloads("server-status").size();
  ASSERT_TRUE(await_void(signal_reconnect(client.handle)));
  EXPECT_TRUE(eventually([&] { return client.events->payloads("server-status").size() >= attempts + 2; }, 2000ms));
}

TEST_F(SignalTaskTest, ReconnectsAfterTheServerDropsClosesAndRestarts) {
  auto server = start_server();
  run_threads();
  auto client = start_client(config_for(server->url()));
  ASSERT_TRUE(eventually([&] { return is_online(client); }));

  server->drop_connections();
  ASSERT_TRUE(eventually([&] { return server->accepted() == 2 && is_online(client); }));
  EXPECT_GE(log_capture.count_starting("sinalização caiu: "), 1u);
  const auto statuses = client.events->payloads("server-status");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), R"({"state":"offline","relay":null,"message":"Reconectando…"})"),
            statuses.end());

  server->close_connections();
  ASSERT_TRUE(eventually([&] { return server->accepted() == 3 && is_online(client); }));
  EXPECT_EQ(log_capture.count_starting("sinalização caiu: servidor encerrou"), 1u);

  const auto port = server->port();
  server->stop();
  ASSERT_TRUE(eventually([&] { return signal_status(client.handle).state != "online"; }));
  server = start_server({.port = port});
  ASSERT_TRUE(server);
  EXPECT_TRUE(eventually([&] { return server->accepted() == 1 && is_online(client); }));
}

TEST_F(SignalTaskTest, ReconnectCommandUsesTheConfigurationOfThatMoment) {
  auto first = start_server();
  auto second = start_server();
  run_threads();
  auto client = start_client(config_for(first->url()));
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  client.handle.config->set(config_for(second->url()));
  ASSERT_TRUE(await_void(signal_reconnect(client.handle)));
  ASSERT_TRUE(eventually([&] { return second->accepted() == 1 && is_online(client); }));
  EXPECT_EQ(log_capture.count_starting("sessão de sinalização encerrada; reconectando"), 1u);
  EXPECT_EQ(first->accepted(), 1u);
}

TEST_F(SignalTaskTest, AttemptsAlternateWithTheFallbackAndBackOffDoubling) {
  run_threads();
  const auto url = refused_url(), fallback = refused_url();
  auto client = start_client(config_for(url, fallback));
  ASSERT_TRUE(eventually([&] { return log_capture.count_starting("falha ao conectar em ") >= 7; }));
  std::vector<std::string> targets;
  for (const auto& line : log_capture.lines()) {
    const std::string& text = line.text;
    if (text.starts_with("falha ao conectar em ")) targets.push_back(text.substr(21, text.find(": ") - 21));
  }
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(targets[i], i % 2 == 0 ? url : fallback) << i;

  // Without a fallback every attempt goes to the URL.
  auto plain = start_client(config_for(url), fast_timings(), 5);
  ASSERT_TRUE(eventually([&] { return log_capture.count_starting("falha ao conectar em " + url) >= 7; }));
  EXPECT_EQ(log_capture.count_starting("falha ao conectar em " + fallback), targets.size() / 2);
}

TEST_F(SignalTaskTest, BackOffWaitsGrowFromTheInitialDelayToTheCap) {
  run_threads();
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> attempts;
  struct TimedSink final : EventSink {
    std::function<void(std::string_view)> on_event;
    void emit(std::string_view event, std::string payload) override {
      if (event == "server-status" && payload.find("\"connecting\"") != std::string::npos) on_event(event);
    }
  };
  auto sink = std::make_shared<TimedSink>();
  sink->on_event = [&](std::string_view) {
    std::lock_guard lock(mutex);
    attempts.push_back(std::chrono::steady_clock::now());
  };
  auto handle = start_signal_client(io.get_executor(), sink, test_identity(1), config_for(refused_url()),
                                    make_relayed_payload_channel(io.get_executor()), SignalClientOptions{fast_timings(), {}});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return attempts.size() >= 7;
  }));
  std::lock_guard lock(mutex);
  const std::chrono::milliseconds waits[] = {20ms, 40ms, 80ms, 160ms, 160ms, 160ms};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_GE(attempts[i + 1] - attempts[i], waits[i]) << i;
}

TEST_F(SignalTaskTest, OpeningThatNeverCompletesTimesOut) {
  auto listener = testserver::SilentListener::start();
  ASSERT_TRUE(listener.ok());
  run_threads();
  auto timings = fast_timings();
  timings.open_timeout = 150ms;
  timings.backoff_initial = timings.backoff_max = 10'000ms;
  const auto url = "ws://127.0.0.1:" + std::to_string((*listener)->port()) + "/v1/signal";
  auto client = start_client(config_for(url), timings);
  ASSERT_TRUE(eventually([&] { return signal_status(client.handle).message != std::nullopt &&
                                      signal_status(client.handle).state == "offline"; }));
  EXPECT_EQ(signal_status(client.handle).message, "Sem conexão: tempo esgotado");
  EXPECT_EQ(log_capture.count_starting("falha ao conectar em " + url + ": tempo esgotado"), 1u);
}

TEST_F(SignalTaskTest, SilentServerIsTreatedAsGone) {
  auto server = start_server();
  server->set_silent(true);
  run_threads();
  auto timings = fast_timings();
  timings.idle_timeout = 200ms;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return log_capture.count_starting("sinalização caiu: sem resposta do servidor") >= 1; }));
  EXPECT_TRUE(eventually([&] { return server->accepted() >= 2; }));
  EXPECT_EQ(signal_status(client.handle).state, "connecting");  // never registered
}

TEST_F(SignalTaskTest, PongsKeepAnIdleConnectionAlive) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.ping_interval = 40ms;
  timings.idle_timeout = 200ms;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return count_of(server->received(), R"({"t":"ping"})") >= 15; }));
  EXPECT_EQ(server->accepted(), 1u);
  EXPECT_EQ(log_capture.count_starting("sinalização caiu"), 0u);
  EXPECT_TRUE(is_online(client));
}

TEST_F(SignalTaskTest, NoPingBeforeTheFirstInterval) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.ping_interval = 300ms;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  EXPECT_EQ(count_of(server->received(), R"({"t":"ping"})"), 0u);
  EXPECT_TRUE(eventually([&] { return count_of(server->received(), R"({"t":"ping"})") >= 1; }));
}

TEST_F(SignalTaskTest, UnreadableMessagesAreLoggedAndTheConnectionStays) {
  auto server = start_server();
  run_threads();
  auto client = start_client(config_for(server->url()));
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  for (const char* text : {"garbage", R"({"t":"hello"})", "{}", R"({"t":"error","code":"nope","message":"m"})"}) {
    server->send_to_all(text);
  }
  server->send_to_all(R"({"t":"error","code":"peer_offline","message":"destino desconectado"})");
  ASSERT_TRUE(eventually([&] { return !client.events->payloads("server-error").empty(); }));
  EXPECT_EQ(log_capture.count_starting("mensagem inválida: "), 4u);
  EXPECT_EQ(log_capture.count_starting("erro do servidor PeerOffline: destino desconectado"), 1u);
  EXPECT_EQ(client.events->payloads("server-error")[0], R"({"code":"peer_offline","message":"destino desconectado"})");
  EXPECT_EQ(server->accepted(), 1u);
  EXPECT_TRUE(is_online(client));
}

// A server that sends junk without end: one line for the first of each kind, the rest counted
// and summarised; the connection stays. Control characters of the server's text stay out of
// the log's line breaks.
TEST_F(SignalTaskTest, RepeatedJunkFromTheServerIsSummarised) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.warning_window = 60s;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  for (int i = 0; i < 10'000; ++i) server->send_to_all("lixo " + std::to_string(i));
  for (int i = 0; i < 3; ++i) {
    server->send_to_all(R"({"t":"error","code":"bad_message","message":"linha\nforjada"})");
  }
  // The errors come after the junk, so once all three reached the page the junk has been read.
  ASSERT_TRUE(eventually([&] { return client.events->payloads("server-error").size() == 3; }));
  EXPECT_EQ(log_capture.count_starting("mensagem inválida"), 1u);
  EXPECT_EQ(log_capture.matching(spdlog::level::warn, "erro do servidor"),
            std::vector<std::string>{"erro do servidor BadMessage: linha\\x0aforjada"});
  EXPECT_EQ(server->accepted(), 1u);

  signal_close(client.handle);  // the task ends: the windows still open are summarised
  ASSERT_TRUE(eventually([&] { return log_capture.count_starting("erro do servidor (mais") == 1; }));
  EXPECT_EQ(log_capture.matching(spdlog::level::warn, "mensagem inválida ("),
            std::vector<std::string>{"mensagem inválida (mais 9999 vezes no último minuto)"});
  EXPECT_EQ(log_capture.matching(spdlog::level::warn, "erro do servidor ("),
            std::vector<std::string>{"erro do servidor (mais 2 vezes no último minuto)"});
}

TEST_F(SignalTaskTest, MessageAboveTheReadLimitEndsTheConnection) {
  auto server = start_server();
  run_threads();
  auto timings = fast_timings();
  timings.max_message_bytes = 1024;
  auto client = start_client(config_for(server->url()), timings);
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  server->send_to_all(R"({"t":"pong","pad":")" + std::string(2000, 'x') + "\"}");
  ASSERT_TRUE(eventually([&] { return server->accepted() == 2 && is_online(client); }));
  EXPECT_EQ(log_capture.count_starting("sinalização caiu: "), 1u);
}

TEST_F(SignalTaskTest, FullQueueSuspendsTheSender) {
  auto listener = testserver::SilentListener::start();
  ASSERT_TRUE(listener.ok());
  run_threads();
  auto timings = fast_timings();
  timings.open_timeout = 20'000ms;  // the queue is not read during the attempt
  auto client = start_client(config_for("ws://127.0.0.1:" + std::to_string((*listener)->port()) + "/"), timings);
  ASSERT_TRUE(eventually([&] { return (*listener)->accepted() == 1; }));
  for (std::size_t i = 0; i < kCommandQueueCapacity; ++i) {
    ASSERT_TRUE(await_void(signal_send(client.handle, "1", json(i)), 1000ms)) << i;
  }
  auto blocked = asio::co_spawn(io, signal_send(client.handle, "1", json("65th")), asio::use_future);
  EXPECT_EQ(blocked.wait_for(200ms), std::future_status::timeout);
}

// A failure inside the task itself (thrown here as two attempts begin) is logged, and the task
// carries on at its back-off step: it registers afterwards, answers lookups, and works through
// more commands than its queue holds.
TEST_F(SignalTaskTest, AFailureInsideTheTaskIsLoggedAndTheTaskCarriesOn) {
  auto server = start_server();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  auto client = start_client(config_for(server->url()), fast_timings(), 1, {}, [attempts] {
    if (++*attempts <= 2) throw std::runtime_error("falha injetada");
  });
  run_threads();
  ASSERT_TRUE(eventually([&] { return is_online(client); }));
  EXPECT_EQ(attempts->load(), 3);
  EXPECT_EQ(log_capture.count_starting("falha na tarefa de sinalização: falha injetada"), 2u);
  EXPECT_EQ(count_of(client.events->payloads("server-status"),
                     R"({"state":"offline","relay":null,"message":"Sem conexão: falha injetada"})"),
            2u);

  auto found = await(signal_lookup(client.handle, client.identity.device_id()));
  ASSERT_TRUE(found && found->ok()) << (found ? found->error() : "no answer");
  EXPECT_TRUE((*found)->online);
  for (std::size_t i = 0; i < kCommandQueueCapacity + 16; ++i) {
    ASSERT_TRUE(await_void(signal_send(client.handle, "100000000", json(i)), 2000ms)) << i;
  }
  ASSERT_TRUE(eventually([&] {
    return count_of(server->received(), R"({"t":"signal","to":"100000000","payload":79})") == 1;
  }));
}

// Once the last handle is gone the task ends, whether it was connected or backing off: the
// server sees the client leave, the relayed-payload channel closes (so the payload
// dispatcher's loop ends), and nothing the task held is kept.
TEST_F(SignalTaskTest, TheLastHandleGoingEndsTheTaskAndClosesItsChannels) {
  auto server = start_server();
  run_threads();
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "backing off");
    const std::string url = connected ? server->url() : refused_url();
    auto client = start_client(config_for(url), fast_timings(), connected ? 3 : 4);
    if (connected) {
      ASSERT_TRUE(eventually([&] { return is_online(client); }));
    } else {
      ASSERT_TRUE(eventually([&] { return log_capture.count_starting("falha ao conectar em " + url) >= 2; }));
    }
    std::weak_ptr<RecordingSink> task_sink = client.events;
    auto relayed = client.relayed;
    client.handle = SignalClient{};
    client.events.reset();

    EXPECT_TRUE(eventually([&] { return task_sink.expired(); })) << "the task still runs";
    auto end = await(relayed->async_receive(asio::as_tuple(asio::use_awaitable)));
    ASSERT_TRUE(end);
    EXPECT_EQ(std::get<0>(*end), asio::experimental::error::channel_closed);
    if (connected) {
      EXPECT_TRUE(eventually([&] { return server->online().empty(); }));
      EXPECT_EQ(server->accepted(), 1u);
    }
  }
}

// A caller of a queue that is closed is told at once.
TEST_F(SignalTaskTest, AClosedQueueAnswersCanalFechado) {
  auto channel = std::make_shared<CommandChannel>(io.get_executor(), kCommandQueueCapacity);
  SignalClient client{std::make_shared<CommandQueue>(channel),
                      std::make_shared<SharedRecord<ServerStatus>>(ServerStatus{}),
                      std::make_shared<SharedRecord<SignalConfig>>(SignalConfig{}), 1000ms};
  channel->close();
  run_threads();
  auto looked_up = await(signal_lookup(client, "100000000"));
  ASSERT_TRUE(looked_up);
  EXPECT_EQ(looked_up->error(), "canal fechado");
  EXPECT_TRUE(await_void(signal_send(client, "100000000", json("x")), 1000ms));
}

}  // namespace
}  // namespace zr::signal::testing

namespace zr::signal::testing {
namespace {

// The task runs on a runtime without a work guard: once the client is closed and the task has
// returned, nothing is left and run() comes back by itself.
TEST_F(SignalTaskTest, ClosingTheClientEndsTheTaskWhetherConnectedOrNot) {
  auto server = start_server();
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "backing off");
    asio::io_context own;
    auto events = std::make_shared<RecordingSink>();
    auto relayed = make_relayed_payload_channel(own.get_executor());
    const std::string url = connected ? server->url() : refused_url();
    auto client = start_signal_client(own.get_executor(), events, test_identity(7), config_for(url), relayed,
                                      SignalClientOptions{fast_timings(), {}});
    auto ran = std::async(std::launch::async, [&] { own.run(); });
    if (connected) {
      ASSERT_TRUE(eventually([&] { return signal_status(client).state == "online"; }));
    } else {
      ASSERT_TRUE(eventually([&] { return signal_status(client).state == "offline" && !events->payloads("server-status").empty(); }));
    }
    signal_close(client);
    if (ran.wait_for(2s) != std::future_status::ready) {
      own.stop();
      FAIL() << "the task is still running";
    }
    // Commands after the close fail at once or are dropped.
    own.restart();
    auto lookup = asio::co_spawn(own, wrap(signal_lookup(client, "123456789")), asio::use_future);
    own.run();
    auto answer = lookup.get();
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error(), "canal fechado");
  }
}

// Closed while it is still connecting or has just registered: the connection's reader may be
// left waiting to hand over the server's first message; it must end with the task.
TEST_F(SignalTaskTest, ClosingAtAnyPointOfTheStartEndsEverything) {
  auto server = start_server();
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    asio::io_context own;
    auto client = start_signal_client(own.get_executor(), nullptr, test_identity(8), config_for(server->url()),
                                      make_relayed_payload_channel(own.get_executor()),
                                      SignalClientOptions{fast_timings(), {}});
    std::vector<std::thread> pool;
    for (int i = 0; i < 4; ++i) pool.emplace_back([&] { own.run(); });
    std::this_thread::sleep_for(std::chrono::microseconds(round * 40));
    signal_close(client);
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!own.stopped() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    const bool ended = own.stopped();
    own.stop();
    for (auto& thread : pool) thread.join();
    ASSERT_TRUE(ended) << "a task of the connection outlived the close";
  }
}

}  // namespace
}  // namespace zr::signal::testing
