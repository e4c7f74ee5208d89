// The session manager's maps and shared operations: listing, finishing on each map, the
// user's answer to a request, session_info, and the order in which locks are taken.
#include <future>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "manager_test_support.hpp"
#include "zr/bridge/page_messages.hpp"
#include "zr/session/manager/session_manager.hpp"

namespace zr::session {
namespace {

using namespace test;
using nlohmann::json;

class Manager : public ::testing::Test {
 protected:
  Manager() {
    SessionManagerDeps deps{io.get_executor(), events, windows, identity, probe.client, bridge,
                            dir.path(),        settings, {}};
    manager = SessionManager::create(std::move(deps));
  }

  // An active entry as a session task would insert it.
  CancelToken add_active(const std::string& id, const std::string& peer, Role role,
                         std::optional<std::string> alias = std::nullopt) {
    CancelToken token = CancelToken::create(io.get_executor());
    auto active = manager->active().try_lock();
    active.value()->insert_or_assign(id, ActiveSession{peer, token, role, std::move(alias)});
    return token;
  }
  // A waiting outgoing request with its page channels, registered with the bridge.
  bridge::PageOutReceiver add_outgoing(const std::string& id, const std::string& peer,
                                       std::optional<std::string> alias) {
    auto [out_tx, out_rx] = bridge::make_channel<bridge::PageMessage>(io.get_executor());
    auto [in_tx, in_rx] = bridge::make_channel<std::string>(io.get_executor());
    auto [slot_out_tx, slot_out_rx] = bridge::make_channel<bridge::PageMessage>(io.get_executor());
    bridge::bridge_register(*bridge, id, bridge::BridgeSlot{std::move(slot_out_rx), std::move(in_tx)});
    OutgoingRequest request{peer, std::move(alias), std::nullopt, {}, PageEnds{std::move(out_tx), std::move(in_rx)}};
    manager->pending_outgoing().try_lock().value()->insert_or_assign(id, std::move(request));
    return std::move(out_rx);
  }
  // A received request; with `approval`, the receiving end of its channel.
  std::optional<ApprovalReceiver> add_incoming(const std::string& id, const std::string& from, bool approval) {
    IncomingRequest request{std::nullopt, from, std::nullopt, viewer_identity.public_key()};
    std::optional<ApprovalReceiver> receiver;
    if (approval) {
      auto channel = make_approval_channel(io.get_executor());
      request.approval = std::move(channel.sender);
      receiver = std::move(channel.receiver);
    }
    manager->pending_incoming().try_lock().value()->insert_or_assign(id, std::move(request));
    return receiver;
  }
  bool incoming_has(const std::string& id) {
    auto guard = manager->pending_incoming().try_lock();
    return guard.value()->contains(id);
  }

  asio::io_context io;
  TempDir dir;
  crypto::Identity identity = fresh_identity();
  crypto::Identity viewer_identity = fresh_identity();
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  std::shared_ptr<RecordedWindows> windows = std::make_shared<RecordedWindows>();
  SignalProbe probe{io.get_executor()};
  std::shared_ptr<bridge::BridgeState> bridge = std::make_shared<bridge::BridgeState>("b0", 4321);
  std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
  std::shared_ptr<SessionManager> manager;
};

TEST_F(Manager, ListingShowsRunningSessionsOnly) {
  auto empty = run_on(io, manager->list_sessions());
  ASSERT_TRUE(empty);
  EXPECT_EQ(session_records_write_json(*empty), "[]");

  const std::string host_id = fresh_session_id();
  add_active(host_id, "111222333", Role::host);
  (void)add_outgoing(fresh_session_id(), "444555666", "Casa");
  (void)add_incoming(fresh_session_id(), "777888999", false);
  auto listed = run_on(io, manager->list_sessions());
  ASSERT_TRUE(listed);
  EXPECT_EQ(session_records_write_json(*listed),
            R"([{"session_id":")" + host_id +
                R"(","role":"host","peer":"111222333","peer_alias":null,"state":"active","message":null}])");
}

TEST_F(Manager, FinishingAnUnknownIdChangesNothing) {
  add_active(fresh_session_id(), "111222333", Role::viewer);
  ASSERT_TRUE(run_on(io, manager->finish_session(fresh_session_id())));
  EXPECT_TRUE(events->all().empty());
  EXPECT_TRUE(probe.drain().empty());
  EXPECT_EQ(run_on(io, manager->list_sessions())->size(), 1u);
}

TEST_F(Manager, FinishingARunningSessionCancelsItAndReportsAtOnce) {
  const std::string id = fresh_session_id();
  CancelToken token = add_active(id, "111222333", Role::viewer);
  ASSERT_TRUE(run_on(io, manager->finish_session(id)));
  EXPECT_TRUE(token.cancelled());
  ASSERT_EQ(events->all().size(), 1u);
  EXPECT_EQ(events->all()[0].payload,
            R"({"session_id":")" + id +
                R"(","role":"viewer","peer":"111222333","peer_alias":null,"state":"ended","message":null})");
  EXPECT_TRUE(run_on(io, manager->list_sessions())->empty());
  EXPECT_TRUE(probe.drain().empty());  // the session task tells the peer itself
}

// A session whose task has already decided its end (its token is cancelled) still waits for
// its end sequence; finishing it then leaves the entry and the "ended" event, with the real
// reason, to that sequence.
TEST_F(Manager, FinishingASessionThatIsEndingByItselfLeavesItsEndingToIt) {
  const std::string id = fresh_session_id();
  CancelToken token = add_active(id, "111222333", Role::host);
  token.cancel();
  ASSERT_TRUE(run_on(io, manager->finish_session(id)));
  EXPECT_TRUE(events->all().empty());
  EXPECT_EQ(run_on(io, manager->list_sessions())->size(), 1u);
  EXPECT_TRUE(probe.drain().empty());
}

TEST_F(Manager, FinishingAWaitingRequestTellsPageBridgeAndHost) {
  const std::string id = fresh_session_id();
  auto page = add_outgoing(id, "444555666", std::nullopt);
  ASSERT_TRUE(run_on(io, manager->finish_session(id)));

  auto first = run_on(io, page.receive());
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, bridge::status_message("ended", "Sessão encerrada."));
  auto end = run_on(io, page.receive());
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);  // the request's sender is gone with it
  EXPECT_FALSE(bridge->has_slot(id));
  const auto sent = probe.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "444555666");
  EXPECT_EQ(sent[0].second, (json{{"kind", "session_end"}, {"session_id", id}}));
  EXPECT_TRUE(events->all().empty());
  EXPECT_FALSE(manager->pending_outgoing().try_lock().value()->contains(id));
}

TEST_F(Manager, CurrentRelayIsTheStatusRelay) {
  EXPECT_EQ(manager->current_relay(), std::nullopt);
  probe.set_relay("relay.example:7000");
  EXPECT_EQ(manager->current_relay(), "relay.example:7000");
  probe.set_relay(std::nullopt, "connecting");
  EXPECT_EQ(manager->current_relay(), std::nullopt);
}

TEST_F(Manager, SessionInfoFromEitherMap) {
  const std::string waiting = fresh_session_id();
  const std::string running = fresh_session_id();
  (void)add_outgoing(waiting, "444555666", "Casa");
  add_active(running, "111222333", Role::host);
  ASSERT_TRUE(manager->remember_access_password("444555666", "guardada"));

  auto info = run_on(io, manager->session_info(waiting));
  ASSERT_TRUE(info && *info);
  EXPECT_EQ(session_info_write_json(info->value()),
            R"({"session_id":")" + waiting +
                R"(","peer":"444555666","peer_alias":"Casa","bridge_port":4321,"bridge_token":"b0","has_saved_password":true})");
  info = run_on(io, manager->session_info(running));
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->peer, "111222333");
  EXPECT_EQ((*info)->peer_alias, std::nullopt);
  EXPECT_FALSE((*info)->has_saved_password);
  // A viewer's running session still has the alias its request had, for a page that starts late.
  const std::string viewing = fresh_session_id();
  add_active(viewing, "444555666", Role::viewer, "Casa");
  info = run_on(io, manager->session_info(viewing));
  ASSERT_TRUE(info && *info);
  EXPECT_EQ((*info)->peer_alias, "Casa");
  EXPECT_TRUE((*info)->has_saved_password);
  info = run_on(io, manager->session_info(fresh_session_id()));
  ASSERT_TRUE(info);
  ASSERT_FALSE(*info);
  EXPECT_EQ(info->error().message, "sessão desconhecida");
}

TEST_F(Manager, SavedPasswordOperationsReachTheVault) {
  EXPECT_FALSE(manager->has_saved_password("444555666"));
  ASSERT_TRUE(manager->remember_access_password("444555666", "guardada"));
  EXPECT_EQ(manager->saved_access_password("444555666"), "guardada");
  ASSERT_TRUE(manager->forget_access_password("444555666"));
  EXPECT_FALSE(manager->has_saved_password("444555666"));
}

// Locks held by the test show which operations wait for which lock.
TEST_F(Manager, LockOrder) {
  const std::string running = fresh_session_id();
  const std::string waiting = fresh_session_id();
  CancelToken token = add_active(running, "111222333", Role::host);
  (void)add_outgoing(waiting, "444555666", std::nullopt);

  {
    // finish_session is done with `active` (cancelled, reported) before it waits for
    // pending_outgoing.
    auto outgoing = manager->pending_outgoing().try_lock();
    bool finished = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      co_await manager->finish_session(running);
      finished = true;
    }, asio::detached);
    io.poll();
    EXPECT_TRUE(token.cancelled());
    EXPECT_EQ(events->states().size(), 1u);
    EXPECT_TRUE(manager->active().try_lock().has_value());  // released while it waits
    EXPECT_FALSE(finished);
    outgoing->unlock();
    io.restart();
    io.poll();
    EXPECT_TRUE(finished);
  }
  {
    // Listing takes `active` only; session_info for a waiting request needs no `active`.
    auto incoming = manager->pending_incoming().try_lock();
    auto outgoing_held = manager->pending_outgoing().try_lock();
    auto listed = run_on(io, manager->list_sessions(), 200ms);
    EXPECT_TRUE(listed);
    outgoing_held->unlock();
    auto active_held = manager->active().try_lock();
    auto info = run_on(io, manager->session_info(waiting), 200ms);
    EXPECT_TRUE(info);
    // A session_info that must look at `active` holds pending_outgoing meanwhile.
    std::optional<Result<SessionInfo>> late;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { late.emplace(co_await manager->session_info(running)); },
                   asio::detached);
    io.restart();
    io.poll();
    EXPECT_FALSE(late);
    EXPECT_FALSE(manager->pending_outgoing().try_lock().has_value());
    active_held->unlock();
    io.restart();
    io.poll();
    EXPECT_TRUE(late);
    EXPECT_TRUE(manager->pending_outgoing().try_lock().has_value());
  }
}

// respond_session: each row a request (or none), the relay, the answer; the result, what the
// requester is sent, and whether the request stays pending.
TEST_F(Manager, RespondSessionTable) {
  struct Row {
    const char* name;
    bool has_request;
    bool approval;
    std::optional<std::string> relay;
    bool accept;
    std::optional<std::string> error;
    std::vector<std::string> sent_kinds;
    bool still_pending;
  };
  const std::string unreachable = "127.0.0.1:1";
  const std::vector<Row> rows = {
      {"unknown id", false, false, unreachable, true, "pedido já expirou", {}, false},
      // The host session it starts runs into the closed port and tells the requester.
      {"accept", true, false, unreachable, true, std::nullopt, {"session_accept", "session_end"}, false},
      {"accept without relay", true, false, std::nullopt, true, "sem conexão com o servidor", {}, true},
      {"accept with approval, no relay needed", true, true, std::nullopt, true, std::nullopt, {}, false},
      {"refuse", true, false, std::nullopt, false, std::nullopt, {"session_reject"}, false},
      {"refuse with approval", true, true, std::nullopt, false, std::nullopt, {"session_reject"}, false},
  };
  protocol::Permissions chosen;
  chosen.control_input = false;
  chosen.audio = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    events->clear();
    const std::string id = fresh_session_id();
    probe.set_relay(row.relay);
    std::optional<ApprovalReceiver> approval;
    if (row.has_request) approval = add_incoming(id, "777888999", row.approval);

    auto result = run_on(io, manager->respond_session(id, row.accept, chosen));
    ASSERT_TRUE(result);
    if (row.error) {
      ASSERT_FALSE(*result);
      EXPECT_EQ(result->error().message, *row.error);
    } else {
      EXPECT_TRUE(*result);
    }
    const bool starts_host = row.accept && row.has_request && !row.approval && row.relay;
    if (starts_host) {
      ASSERT_TRUE(run_until(io, [&] { return events->states().size() >= 2; }));
      const auto states = events->states();
      EXPECT_EQ(states[0]["state"], "connecting");
      EXPECT_EQ(states[1]["state"], "ended");
      EXPECT_FALSE(states[1]["message"].is_null());
    }
    const auto sent = probe.drain();
    std::vector<std::string> kinds;
    for (const auto& [to, payload] : sent) {
      EXPECT_EQ(to, "777888999");
      EXPECT_EQ(payload["session_id"], id);
      kinds.push_back(payload["kind"]);
      if (payload["kind"] == "session_accept") {
        EXPECT_EQ(payload["relay"], unreachable);
        EXPECT_EQ(payload["permissions"], protocol::permissions_to_value(chosen));
      }
      if (payload["kind"] == "session_reject") { EXPECT_EQ(payload["reason"], "recusado pelo usuário"); }
    }
    EXPECT_EQ(kinds, row.sent_kinds);
    EXPECT_EQ(incoming_has(id), row.still_pending);
    if (approval && row.approval) {
      auto got = run_on(io, approval->receive());
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, row.accept ? std::optional(chosen) : std::nullopt);
    }
  }
}

TEST_F(Manager, AcceptingAgainOnceTheServerIsBack) {
  const std::string id = fresh_session_id();
  (void)add_incoming(id, "777888999", false);
  probe.set_relay(std::nullopt);
  auto first = run_on(io, manager->respond_session(id, true, {}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->error().message, "sem conexão com o servidor");
  EXPECT_TRUE(probe.drain().empty());
  probe.set_relay("127.0.0.1:1");
  auto second = run_on(io, manager->respond_session(id, true, {}));
  ASSERT_TRUE(second);
  EXPECT_TRUE(*second);
  auto third = run_on(io, manager->respond_session(id, true, {}));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->error().message, "pedido já expirou");
  // The one host session it started ends at the closed port.
  EXPECT_TRUE(run_until(io, [&] { return events->states().size() >= 2; }));
  EXPECT_EQ(events->states().size(), 2u);
}

TEST_F(Manager, RefusingARunningUnattendedSessionEndsItFirst) {
  const std::string id = fresh_session_id();
  CancelToken token = add_active(id, "777888999", Role::host);
  auto approval = add_incoming(id, "777888999", true);
  auto result = run_on(io, manager->respond_session(id, false, {}));
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(token.cancelled());
  const auto states = events->states();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["state"], "ended");
  EXPECT_EQ(probe.drain().size(), 1u);
}

}  // namespace
}  // namespace zr::session

namespace zr::session {
namespace {

using namespace test;

// The program's exit: nothing is told to any peer, running sessions are cancelled, waiting
// requests are withdrawn, sessions started afterwards end at once, and the timers wake.
TEST_F(Manager, ShutDownWithdrawsEverythingAndTellsNobody) {
  const std::string running = fresh_session_id();
  CancelToken external = add_active(running, "111222333", Role::host);
  CancelToken session = manager->session_token();
  const std::string outgoing = fresh_session_id();
  auto page = add_outgoing(outgoing, "444555666", std::nullopt);
  const std::string incoming = fresh_session_id();
  auto approval = add_incoming(incoming, "777888999", true);
  auto timer = asio::co_spawn(io, manager->stopping().sleep_for(std::chrono::hours(1)), asio::use_future);

  ASSERT_TRUE(run_on(io, manager->shut_down()));
  EXPECT_TRUE(session.cancelled());
  EXPECT_TRUE(manager->stopping().cancelled());
  EXPECT_TRUE(manager->session_token().cancelled());  // a session starting now ends at once
  ASSERT_TRUE(run_until(io, [&] { return timer.wait_for(0s) == std::future_status::ready; }));
  EXPECT_FALSE(timer.get());

  // The waiting request's page sees its channel end with no status; its slot is gone.
  auto first = run_on(io, page.receive());
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);
  EXPECT_FALSE(bridge->has_slot(outgoing));
  EXPECT_TRUE(manager->pending_outgoing().try_lock().value()->empty());
  // The approval closes unsent: a host session waiting on it reads a refusal.
  auto answer = run_on(io, approval->receive());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(incoming_has(incoming));
  EXPECT_TRUE(probe.drain().empty());
  EXPECT_TRUE(events->all().empty());
  // Whatever made a running session's token, it is cancelled; its task removes the entry.
  EXPECT_TRUE(external.cancelled());
  ASSERT_TRUE(run_on(io, manager->shut_down()));  // again: nothing changes
}

}  // namespace
}  // namespace zr::session
