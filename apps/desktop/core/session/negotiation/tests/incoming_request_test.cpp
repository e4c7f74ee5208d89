// A received session request: the interactive-access setting, acceptance at once through the
// unattended password, the dialog's event, and the expiry of an unanswered request.
#include "negotiation_fixture.hpp"

namespace zr::session {
namespace {

using namespace test;

class IncomingRequests : public NegotiationTest {
 protected:
  std::optional<json> host_state(const std::string& id, const std::string& state) {
    for (const auto& e : events->named("session-state")) {
      if (e["session_id"] == id && e["role"] == "host" && e["state"] == state) return e;
    }
    return std::nullopt;
  }
};

TEST_F(IncomingRequests, InteractiveAccessAndUnattendedPasswordDecideTheAnswer) {
  struct Row {
    std::string name;
    std::string interactive_access;
    bool unattended_enabled;
    bool hash_stored;
    bool use_password;
    bool relay;
    // What must come of it.
    std::string answer;  // "", "session_accept" or "session_reject"
    std::string reason;  // of a refusal
    bool shown;          // stored, "session-request" emitted, main window presented
    bool password_available;
    bool host_started;
  };
  const std::string refused = std::string(kAccessDisabled);
  const std::vector<Row> rows = {
      {"always, no password", "always", false, false, true, true, "", "", true, false, false},
      {"window_open is shown like always", "window_open", false, false, true, true, "", "", true, false, false},
      {"only the exact text never counts", "Never", false, false, true, true, "", "", true, false, false},
      {"never without password", "never", false, false, true, true, "session_reject", refused, false, false, false},
      {"never, unattended on but no hash", "never", true, false, true, true, "session_reject", refused, false, false,
       false},
      {"unattended on but no hash", "always", true, false, true, true, "", "", true, false, false},
      {"hash stored but unattended off", "always", false, true, true, true, "", "", true, false, false},
      {"password accepted at once, dialog still shown", "always", true, true, true, true, "session_accept", "", true,
       true, true},
      {"password available but not asked for", "always", true, true, false, true, "", "", true, true, false},
      {"never with password: accepted, nothing shown", "never", true, true, true, true, "session_accept", "", false,
       false, true},
      {"never with password not asked for: no answer at all", "never", true, true, false, true, "", "", false, false,
       false},
      {"password accepted but no relay", "always", true, true, true, false, "session_reject",
       std::string(kHostWithoutRelay), false, false, false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir / settings::kSecretsFileName);
    if (row.hash_stored) store_password();
    set_settings([&](settings::Settings& s) {
      s.interactive_access = row.interactive_access;
      s.unattended_enabled = row.unattended_enabled;
    });
    set_relay(row.relay ? std::optional<std::string>(relay_address) : std::nullopt);
    events->clear();
    const int presented_before = windows->presented_count();
    const std::string id = fresh_session_id();

    handle(requester.device_id(), request_payload(id, requester, row.use_password));
    if (row.host_started) {
      EXPECT_TRUE(run_until([&] { return host_state(id, "connecting").has_value(); }));
    } else {
      run_for(20ms);
      EXPECT_FALSE(host_state(id, "connecting"));
    }

    auto sent = drain();
    if (row.answer.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].to, requester.device_id());
      EXPECT_EQ(sent[0].payload["kind"], row.answer);
      EXPECT_EQ(sent[0].payload["session_id"], id);
      if (row.answer == "session_reject") {
        EXPECT_EQ(sent[0].payload["reason"], row.reason);
      }
      if (row.answer == "session_accept") {
        EXPECT_EQ(sent[0].payload["relay"], relay_address);
        EXPECT_EQ(sent[0].payload["permissions"], protocol::permissions_to_value(all_permissions()));
      }
    }

    auto shown = events->named("session-request");
    auto stored = take_incoming(id);
    if (row.shown) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0]["session_id"], id);
      EXPECT_EQ(shown[0]["password_available"], row.password_available);
      EXPECT_EQ(windows->presented_count(), presented_before + 1);
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->from, requester.device_id());
      EXPECT_EQ(stored->alias, "Ana");
      EXPECT_EQ(stored->peer_key, requester.public_key());
      // Only a session that already runs gets the user's answer through the approval channel.
      EXPECT_EQ(stored->approval.has_value(), row.host_started);
    } else {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(windows->presented_count(), presented_before);
      EXPECT_FALSE(stored);
    }
    // Host sessions still in their handshake are ended before the next row.
    if (row.host_started) {
      std::string copy = id;
      bool done = false;
      asio::co_spawn(
          io,
          [&]() -> asio::awaitable<void> {
            co_await manager->finish_session(std::move(copy));
            done = true;
          },
          asio::detached);
      // The session's own ending tells the requester last; nothing of it may leak into the next row.
      bool told = false;
      ASSERT_TRUE(run_until([&] {
        for (const auto& sent : drain()) told = told || sent.payload["kind"] == "session_end";
        return done && told;
      }));
    }
  }
}

TEST_F(IncomingRequests, EventCarriesTheSettingsDefaultsAndTheSender) {
  set_settings([](settings::Settings& s) {
    s.perm_input = false;
    s.perm_files = true;
    s.perm_record = true;
  });
  const std::string id = fresh_session_id();
  handle(requester.device_id(), request_payload(id, requester, false, std::nullopt));

  std::lock_guard lock(raw_events->mutex);
  ASSERT_EQ(raw_events->texts.size(), 1u);
  EXPECT_EQ(raw_events->texts[0].first, "session-request");
  const json event = json::parse(raw_events->texts[0].second);
  EXPECT_TRUE(event["alias"].is_null());
  EXPECT_EQ(event["from"], requester.device_id());
  EXPECT_EQ(event["from_formatted"], crypto::format_device_id(requester.device_id()));
  EXPECT_EQ(event["permissions"]["control_input"], false);
  EXPECT_EQ(event["permissions"]["clipboard_files"], true);
  EXPECT_EQ(event["permissions"]["record"], true);
  EXPECT_EQ(event["permissions"]["file_manager"], false);
  // The text is compact and sorted by key, as built from a JSON value.
  EXPECT_EQ(raw_events->texts[0].second, event.dump());
}

class Expiry : public IncomingRequests {
 protected:
  void SetUp() override {
    SessionManagerOptions fast;
    fast.incoming_expiry = 40ms;
    make_manager(fast);
  }
  Status respond(const std::string& id, bool accept) {
    std::optional<Status> result;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> { result.emplace(co_await manager->respond_session(id, accept, {})); },
        asio::detached);
    run_until([&] { return result.has_value(); });
    return result ? *result : fail(std::string("no answer"));
  }
};

TEST_F(Expiry, UnansweredRequestIsRefusedAndAnnounced) {
  const std::string id = fresh_session_id();
  handle(requester.device_id(), request_payload(id, requester, false));
  ASSERT_TRUE(run_until([&] { return !events->named("session-request-expired").empty(); }));

  EXPECT_EQ(events->named("session-request-expired")[0], (json{{"session_id", id}}));
  EXPECT_FALSE(incoming_has(id));
  auto sent = drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, requester.device_id());
  EXPECT_EQ(sent[0].payload, (json{{"kind", "session_reject"}, {"session_id", id}, {"reason", "sem resposta"}}));

  Status late = respond(id, true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, kRequestExpired);
}

TEST_F(Expiry, RequestWithARunningSessionIsNotRefusedButItsApprovalCloses) {
  store_password();
  set_settings([](settings::Settings& s) { s.unattended_enabled = true; });
  const std::string id = fresh_session_id();
  handle(requester.device_id(), request_payload(id, requester, true));
  ASSERT_EQ(drain().size(), 1u);  // the immediate accept

  ASSERT_TRUE(run_until([&] { return !events->named("session-request-expired").empty(); }));
  EXPECT_FALSE(incoming_has(id));
  run_for(20ms);
  for (const auto& sent : drain()) EXPECT_NE(sent.payload["kind"], "session_reject");

  std::string copy = id;
  asio::co_spawn(io, manager->finish_session(std::move(copy)), asio::detached);
  run_for(50ms);
}

TEST_F(Expiry, AnsweredRequestIsLeftAlone) {
  const std::string id = fresh_session_id();
  handle(requester.device_id(), request_payload(id, requester, false));
  ASSERT_TRUE(respond(id, false));
  run_for(100ms);
  EXPECT_TRUE(events->named("session-request-expired").empty());
  auto sent = drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["reason"], kRefusedByUser);
}

TEST_F(Expiry, SleepingExpiryDoesNotKeepTheEngineAlive) {
  SessionManagerOptions slow;
  slow.incoming_expiry = 1h;
  make_manager(slow);
  handle(requester.device_id(), request_payload(fresh_session_id(), requester, false));
  std::weak_ptr<SessionManager> weak = manager;
  manager.reset();
  run_for(10ms);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace zr::session
