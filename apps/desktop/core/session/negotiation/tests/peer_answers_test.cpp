// The host's answers to a request this device sent, and the end of a session told by its peer.
#include "negotiation_fixture.hpp"
#include "zr/bridge/page_messages.hpp"

namespace zr::session {
namespace {

using namespace test;

class PeerAnswers : public NegotiationTest {
 protected:
  const std::string id = fresh_session_id();
  const std::string peer = "444555666";
};

TEST_F(PeerAnswers, AcceptFromThePeerStartsTheViewerWithTheRequest) {
  auto page = add_outgoing(id, peer);
  protocol::Permissions granted;
  granted.control_input = false;
  handle(peer, json{{"kind", "session_accept"},
                    {"session_id", id},
                    {"permissions", protocol::permissions_to_value(granted)},
                    {"relay", "127.0.0.1:5555"}});

  EXPECT_FALSE(outgoing_has(id));
  // Running from the moment it stopped waiting, before the viewer task (here the recorder) has
  // done anything: a viewer page asking for its session in between still finds it.
  EXPECT_TRUE(active_has(id));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].session_id, id);
  EXPECT_EQ(started[0].request.peer, peer);
  EXPECT_EQ(started[0].request.peer_alias, "Escritório");
  EXPECT_TRUE(started[0].request.page.has_value());
  EXPECT_EQ(started[0].permissions, granted);
  EXPECT_EQ(started[0].relay, "127.0.0.1:5555");
  EXPECT_TRUE(bridge->has_slot(id));  // the page still reaches the session through it
  EXPECT_TRUE(events->all().empty());
}

TEST_F(PeerAnswers, AcceptFromAnotherDeviceWithdrawsTheRequestSilently) {
  auto page = add_outgoing(id, peer);
  handle("999888777", json{{"kind", "session_accept"},
                           {"session_id", id},
                           {"permissions", protocol::permissions_to_value({})},
                           {"relay", "127.0.0.1:5555"}});
  EXPECT_FALSE(outgoing_has(id));
  EXPECT_FALSE(active_has(id));
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(events->all().empty());
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(logs.matching(spdlog::level::warn, "aceite da sessão " + id + " veio de 999888777").size(), 1u);
}

TEST_F(PeerAnswers, RejectFromThePeerEndsTheRequestWithItsReason) {
  auto page = add_outgoing(id, peer);
  handle(peer, json{{"kind", "session_reject"}, {"session_id", id}, {"reason", "sem resposta"}});

  EXPECT_FALSE(outgoing_has(id));
  EXPECT_FALSE(bridge->has_slot(id));
  auto messages = queued(page);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], bridge::status_message("ended", "Recusado: sem resposta"));
  auto states = events->named("session-state");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], (json{{"session_id", id},
                             {"role", "viewer"},
                             {"peer", peer},
                             {"peer_alias", "Escritório"},
                             {"state", "ended"},
                             {"message", "sem resposta"}}));
  EXPECT_TRUE(drain().empty());  // a refusal is not answered
}

TEST_F(PeerAnswers, EndFromThePeerFinishesRunningAndWaitingSessions) {
  const std::string running = fresh_session_id();
  CancelToken token = add_active(running, peer, Role::viewer);
  handle(peer, json{{"kind", "session_end"}, {"session_id", running}});
  EXPECT_TRUE(token.cancelled());
  EXPECT_FALSE(active_has(running));
  ASSERT_EQ(events->named("session-state").size(), 1u);
  EXPECT_EQ(events->named("session-state")[0]["state"], "ended");

  auto page = add_outgoing(id, peer);
  handle(peer, json{{"kind", "session_end"}, {"session_id", id}});
  EXPECT_FALSE(outgoing_has(id));
  auto messages = queued(page);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], bridge::status_message("ended", "Sessão encerrada."));

  // An end for a session that is gone changes nothing and is not worth a warning.
  const std::size_t lines = logs.lines().size();
  handle(peer, json{{"kind", "session_end"}, {"session_id", fresh_session_id()}});
  EXPECT_EQ(logs.lines().size(), lines);
}

}  // namespace
}  // namespace zr::session
